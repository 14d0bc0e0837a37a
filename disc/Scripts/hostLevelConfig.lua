-- The host layer's configuration: this disc starts no gamestate on it.
levelConfig = {}
