// Bring-up of the remotes' libraries. Stand-in until the controllers land:
// the remote input library is started; no heap is given to it.
#pragma once

void hcControllerInit(void* allocator, void* deallocator);
