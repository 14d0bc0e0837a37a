# The home-button menu's layout in Dutch: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Sluiten
systemMenu = Systeemmenu
reset = Opnieuw starten
