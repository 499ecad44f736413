/*
 * Turns the cells of a terminal session into an SVG picture, returned as one string. Each row is
 * walked twice, first for background rectangles and then for text, because SVG paints later
 * elements over earlier ones. Both passes merge neighbouring cells of the same look into one
 * element, comparing colours by the palette pointers the helpers return. Rows and columns count
 * from 1, pixels from 0. Blinking is not drawn.
 */
#include "screen_svg.h"

#include <cstdio>

namespace {

const char* const palette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

constexpr int cell_width = 9;
constexpr int cell_height = 16;

const char* foreground_of(const screen_cell& cell)
{
    // A negative colour is the terminal's own, drawn here for a dark screen: light grey, or white
    // when bold.
    if (cell.foreground < 0)
        return cell.bold ? palette[15] : palette[7];
    return palette[cell.foreground & 15];
}

const char* background_of(const screen_cell& cell)
{
    return cell.background < 0 ? palette[0] : palette[cell.background & 15];
}

std::string escaped(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return std::string(1, c);
    }
}

std::string number(int value)
{
    return std::to_string(value);
}

}  // namespace

std::string screen_svg(const terminal_session& screen, int rows, int columns)
{
    int width = columns * cell_width, height = rows * cell_height;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\""
        + number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(palette[0]) + "\"/>\n";
    svg += "<g font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"15\">\n";
    for (int row = 1; row <= rows; ++row) {
        int y = (row - 1) * cell_height;
        // Backgrounds: one rectangle for each run of cells alike.
        for (int column = 1; column <= columns;) {
            // Comparing pointers is enough, since every fill points into the palette. Cells 3 to 5
            // alike give end = 6, so x = 18 and width = 27.
            const char* fill = background_of(screen.cell(row, column));
            int end = column;
            while (end <= columns && background_of(screen.cell(row, end)) == fill)
                ++end;
            if (fill != palette[0])
                svg += "<rect x=\"" + number((column - 1) * cell_width) + "\" y=\"" + number(y) + "\" width=\""
                    + number((end - column) * cell_width) + "\" height=\"" + number(cell_height) + "\" fill=\""
                    + fill + "\"/>\n";
            column = end;
        }
        // Texts: one for each run of visible characters alike, every
        // character placed on its own cell.
        for (int column = 1; column <= columns;) {
            screen_cell first = screen.cell(row, column);
            if (first.character == ' ') {
                ++column;
                continue;
            }
            const char* fill = foreground_of(first);
            std::string positions, text;
            int end = column;
            for (; end <= columns; ++end) {
                screen_cell cell = screen.cell(row, end);
                // The first cell always matches itself, so end moves past column and the outer
                // loop advances. Blanks with the same look stay inside the run.
                if (foreground_of(cell) != fill || cell.bold != first.bold)
                    break;
                positions += (positions.empty() ? "" : " ") + number((end - 1) * cell_width);
                text += escaped(cell.character);
            }
            // Drops trailing blanks together with their x positions. The run starts with a visible
            // character, so text never empties and a separating space is always found.
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
                positions.erase(positions.find_last_of(' '));
            }
            svg += "<text x=\"" + positions + "\" y=\"" + number(y + 12) + "\" fill=\"" + fill + "\""
                + (first.bold ? " font-weight=\"bold\"" : "") + " xml:space=\"preserve\">" + text + "</text>\n";
            column = end;
        }
    }
    svg += "</g>\n</svg>\n";
    return svg;
}
