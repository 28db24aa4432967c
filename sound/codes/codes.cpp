// The texts of the sound system's error codes.
#include "sound/codes/codes.h"

// Turns an error code into its message by plain array indexing, so an entry's position is its code
// and the numbers in the margin are only a reading aid. The filler strings hold the gaps open: ten
// after code 5 take slots 6 to 15, which puts the next text at 16. Dropping one would shift every
// later text down and leave a null pointer in slot 63, while one too many does not compile.
const char* const KSS_ErrorText[KSS_ERROR_CODES] = {
    /*  0 */ "[KSS] No error",
    /*  1 */ "[KSS] Insufficient memory",
    /*  2 */ "[KSS] File not found or invalid filename",
    /*  3 */ "[KSS] DPMI fatal service error",
    /*  4 */ "[KSS] User abort",
    /*  5 */ "[KSS] General convenience function error",
    "", "", "", "", "", "", "", "", "", "",
    /* 16 */ "[KSS] IT module is pre-V2.02",
    /* 17 */ "[KSS] IT module is not instrument enabled",
    /* 18 */ "[KSS] IT module must use linear slides",
    /* 19 */ "[KSS] IT module must not use old effects",
    /* 20 */ "[KSS] IT module must not use compatible Gxx",
    /* 21 */ "[KSS] IT module must contain orders to play",
    "", "", "", "", "", "", "", "", "", "",
    /* 32 */ "[KSS] Bad device selection",
    /* 33 */ "[KSS] Soundcard not found or initialisation error",
    /* 34 */ "[KSS] Requested data type not supported by device",
    /* 35 */ "[KSS] Requested IRQ or DMA not supported by device",
    /* 36 */ "[KSS] Pre-initialisation out of range",
    /* 37 */ "[KSS] Parameter outside valid range",
    "", "", "", "", "", "", "", "", "", "",
    /* 48 */ "[KSS] Direct Sound failure",
    /* 49 */ "[KSS] No Sound driver error",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "",
};
