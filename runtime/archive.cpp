// TDF archive reader. Temporary: the archive is never active until the reader lands.
#include "runtime/archive.h"

bool CONCAT_Init(const char*, bool) { return true; }
void CONCAT_Free() {}
bool CONCAT_IsActive() { return false; }
void* CONCAT_OpenFile(const char*) { return nullptr; }
void CONCAT_CloseFile(void*) {}
void CONCAT_Read(void*, int, void*) {}
int CONCAT_Getc(void*) { return -1; }
void CONCAT_Seek(void*, int, int) {}
int CONCAT_Tell(void*) { return 0; }
int CONCAT_Size(void*) { return 0; }
bool CONCAT_Eof(void*) { return true; }
