// The terminal's screen as an SVG picture, cell by cell, in the PC's text
// palette; the terminal's own colours shown as light grey on black, and
// its own foreground in bold as white, as a console shows them.
#pragma once

#include "terminal_session.h"

#include <string>

std::string screen_svg(const terminal_session& screen, int rows, int columns);
