# The home-button menu's layout in Spanish: the labels of its three buttons
# (UTF-8), one "key = label" a line (platform/hbm/hbm.h gives the form).
close = Cerrar
systemMenu = Menú del sistema
reset = Reiniciar
