#pragma once

// How the drawing program ends, and what a server's reply says of a picture:
// one table for the program, the editor that runs it and the tests.
namespace picture {

enum Exit : int {
  DRAWN = 0,
  // Arguments or a request it cannot take, or it could not set itself up
  // (its parent gone, its limits not set, its drawing not started).
  BAD_REQUEST = 2,
  NO_INPUT = 3,     // no bytes, or more than may be read
  NOT_DRAWN = 4,    // the picture cannot be drawn
  NOT_WRITTEN = 5,  // the answer could not be written
  NO_DISPLAY = 6,   // the web engine, which draws SVGs, has no display
  CALLED_OFF = 7,   // a reply's only: the picture was called off first
  // The one-shot mode draws bitmaps only; SVGs are drawn by a server.
  NOT_A_BITMAP = 8,
  PAST_LIMIT = 10,  // processor time or memory
};

}  // namespace picture
