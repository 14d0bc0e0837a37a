// Returns zero, takes no arguments and touches no state.
int enginePlatformOsPlaceholder() { return 0; }
