# The home-button menu's layout in French: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Fermer
systemMenu = Menu système
reset = Réinitialiser
