#pragma once
// Resource numbers of velmora.exe, shared by the resource script and the code.

#define IDI_VELMORA 1
#define IDB_BANNER 101
#define IDB_BANNER2X 102
