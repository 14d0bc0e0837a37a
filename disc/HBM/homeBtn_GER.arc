# The home-button menu's layout in German: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Schließen
systemMenu = Systemmenü
reset = Neu starten
