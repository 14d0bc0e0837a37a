// Bring-up of the remotes' libraries. Stand-in until the controllers land:
// no remote library is started.
#pragma once

void hcControllerInit(void* allocator, void* deallocator);
