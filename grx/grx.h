// grx.h: the small graphics layer under the text screen.
// Placeholder: only the colour type and the blocking key read exist so far.
#ifndef GRX_H
#define GRX_H

typedef long GrColor;

// Blocks until a key is pressed and returns its code (printable characters,
// Enter 13, Escape 27, and the extended codes above 255 for special keys).
int GrKeyRead(void);

#endif
