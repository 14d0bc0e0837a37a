#include "render/controllers/controller_init.h"

void hcControllerInit(void*, void*) {}
