ECHO.hi
CD ..
CD \
B:
CD DEST
player "a b" -n.mid A:\MUSIC\-N.MID
OTHER.BAT
