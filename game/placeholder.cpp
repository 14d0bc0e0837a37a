// Takes no arguments and does nothing but return zero.
int engineGamePlaceholder() { return 0; }
