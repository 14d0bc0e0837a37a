# The home-button menu's layout in English: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Close
systemMenu = System menu
reset = Reset
