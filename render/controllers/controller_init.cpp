#include "render/controllers/controller_init.h"

#include "platform/kpad/kpad.h"

void hcControllerInit(void*, void*)
{
    KPADInit();
}
