// Runs the real qelt in a pseudo-terminal of its own and reads the screen
// back through libvterm. Every wait has a deadline; none is a fixed sleep.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

struct VTerm;
struct VTermScreen;

// Where a standard descriptor of the program leads.
enum class stream {
    terminal,  // the pseudo-terminal
    file,      // the named file (or device, or directory)
    pipe,      // a pipe whose other end the session holds
    closed,    // no descriptor at all
};

struct launch {
    std::vector<std::string> arguments;
    int columns = 80;
    int rows = 25;
    stream input = stream::terminal;
    std::string stdin_file;
    stream output = stream::terminal;
    std::string stdout_file;
    std::string typed_ahead;          // typed into the terminal before the start
    std::string shown_before;         // what the terminal showed before (a shell's colours, say)
    bool output_held = false;         // output stopped (tcflow) before the start
    bool nonblocking_input = false;   // the caller left standard input non-blocking
    bool controlling_terminal = true; // false: a new session without one, stderr a pipe
    bool job_control = false;         // run under a minimal shell, in a process group of its own
};

// A screen cell's character and colours as palette numbers (-1: the
// terminal's default colour).
struct screen_cell {
    char character;
    int foreground;
    int background;
    bool bold;
    bool blink;
};

struct exit_result {
    bool exited = false;
    int status = -1;   // when exited
    int signal = 0;    // when killed by a signal
    double seconds = 0;  // from the start to the exit
};

class terminal_session {
public:
    explicit terminal_session(const launch& how);
    ~terminal_session();
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    void type(const std::string& bytes);
    void release_output();  // lets output held by output_held go on
    void resize(int rows, int columns);
    // The session's end of a pipe on standard input or output; -1 when none.
    int input_pipe() const { return input_pipe_; }
    void close_input_pipe();
    std::string read_errors(double seconds);  // standard error, without a terminal
    // The program itself; under job control the shell's child.
    pid_t program_pid() const { return program_; }
    bool wait_until_stopped(bool stopped, double seconds);
    // Reads the terminal until its input mode is no longer `from`.
    bool wait_for_mode_change(const struct termios& from, double seconds);
    void send_signal(int signal_number);

    // Reads the terminal until the row shows the text from column 1, or the
    // deadline passes; true when it did.
    bool wait_for_row(int row, const std::string& text, double seconds);
    bool wait_for_text(const std::string& text, double seconds);
    exit_result wait_for_exit(double seconds);

    screen_cell cell(int row, int column) const;  // counted from 1
    std::string row_text(int row) const;          // trailing blanks cut
    std::string screen_text() const;              // rows joined by '\n'
    const std::string& output() const { return output_; }  // every byte received
    struct termios terminal_mode() const;
    // The input mode as it was before the program started, read before
    // the fork so that the program cannot have changed it yet.
    const struct termios& mode_before_start() const { return mode_before_start_; }

private:
    bool pump(int timeout_ms);
    void type_ahead(const std::string& bytes);

    int master_ = -1;
    int slave_ = -1;
    int input_pipe_ = -1;
    int output_pipe_ = -1;
    int error_pipe_ = -1;
    pid_t pid_ = -1;
    pid_t program_ = -1;
    bool reaped_ = false;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    double start_ = 0;
    struct termios mode_before_start_ = {};
};

double monotonic_seconds();
bool same_mode(const struct termios& a, const struct termios& b);
