# The home-button menu's layout in Italian: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Chiudi
systemMenu = Menu di sistema
reset = Riavvia
