// Numbers of the window's resources, shared by the resource script and the code.
#pragma once

#define FENWOLD_IDI_FORM1 1
#define FENWOLD_IDB_SAVE 101
#define FENWOLD_IDB_COPY 102
#define FENWOLD_IDB_PASTE 103
