// Returns zero; it takes no arguments and touches no state.
int engineFoundationPlaceholder() { return 0; }
