COPY A:\..\..\KV\OUTSIDE\SECRET B:\
DEL \*.*
player ..\..\outside\secret > x
player | sh
