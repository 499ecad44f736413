// Runs the real qelt in a pseudo-terminal of its own and reads the screen
// back through libvterm. Every wait has a deadline; none is a fixed sleep.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

struct VTerm;
struct VTermScreen;

// Where a standard descriptor of the program leads.
enum class stream {
    terminal,     // the pseudo-terminal
    file,         // the named file (or device, or directory)
    pipe,         // a pipe whose other end the session holds
    closed_pipe,  // output: a pipe whose reader has gone
    full_pipe,    // output: a pipe already full, read only by drain_output_pipe
    closed,       // no descriptor at all
};

// How a shell with job control runs the program.
enum class job {
    none,        // no shell: the program leads its own session
    foreground,  // a job in its own process group, given the terminal
    background,  // a job in its own process group, as `qelt &`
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
    bool errors_to_terminal = false;  // without a controlling terminal, stderr is still the terminal
    tcflag_t input_flags = 0;         // added to the terminal's input flags before the start (stty istrip)
    bool errors_to_output = false;    // standard error is standard output (2>&1)
    bool ignore_hangup = false;       // SIGHUP ignored at the start, as nohup leaves it
    bool tostop = false;              // `stty tostop` in effect before the start
    bool clean_environment = false;   // started with no environment variable at all
    bool no_file_size = false;        // `ulimit -f 0`: no file may grow at all
    job job_control = job::none;      // run under a minimal shell with job control
    // Job control: the shell's line editor has the terminal in a mode of its
    // own when the job starts, as an interactive shell reading its next
    // line after `qelt &` has; `fg` puts the shell's normal mode back first.
    bool shell_line_editor = false;
    // Job control: when the job ends, or its leader is killed, the shell
    // takes the terminal back and goes on, leaving the mode as it is, as
    // dash at its prompt does; without it, the shell ends with the job.
    bool shell_outlives_job = false;
    // A command line the program runs under ("timeout", "2", say); the
    // program's path and arguments follow it.
    std::vector<std::string> wrapper;
    std::string binary;  // the program to run; empty: qelt_binary()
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
    std::string read_output_pipe(double seconds);  // standard output as a pipe, to its end
    std::string drain_output_pipe();  // what waits in a full pipe, which then takes more
    // The program itself; under job control the shell's child.
    pid_t program_pid() const { return program_; }
    bool has_exited();

    // What the shell does for `fg`, `bg` and `kill -n %1`; like bash, it
    // continues the job with SIGCONT only when the job is stopped. It waits
    // for none of it.
    void shell_fg();
    void shell_bg();
    void shell_kill(int signal_number);
    // The shell puts its own group in the foreground while the job runs,
    // which it is not told of (another program of the session that
    // ignores SIGTTOU can do as much).
    void shell_take_terminal();
    // The shell ends, as a session's leader whose input ended does: the
    // session loses its terminal.
    void shell_exit();
    // Waits until the shell has the terminal back after its job stopped.
    bool wait_for_shell_prompt(double seconds);
    // Text the shell's commands print while the job is stopped.
    void shell_prints(const std::string& text);
    // Reads what the program has written until nothing more comes for a moment.
    void read_pending_output();
    // The terminal goes away: its master side is closed.
    void hang_up();
    // Sets the terminal's mode, as another program would.
    void set_terminal_mode(const struct termios& mode);
    // What waits in the terminal's input queue for the next program; reads
    // it out.
    std::string left_in_input();
    // The terminal, for a test that acts on it as another process would.
    int terminal() const { return slave_; }
    // Wait until the program is stopped, or runs again, as /proc says.
    bool wait_until_stopped(double seconds);
    bool wait_until_running(double seconds);
    // Job control: waits until the shell has seen the job stop that many
    // times in all.
    bool wait_for_stops(int count, double seconds);
    // Reads the terminal until its input mode is no longer `from`, or until
    // it is `mode`.
    bool wait_for_mode_change(const struct termios& from, double seconds);
    bool wait_for_mode(const struct termios& mode, double seconds);
    void send_signal(int signal_number);

    // Reads the terminal until the row shows the text from column 1, or the
    // deadline passes; true when it did.
    bool wait_for_row(int row, const std::string& text, double seconds);
    bool wait_for_text(const std::string& text, double seconds);
    // Reads the terminal until the program has cleared the screen `times`
    // times in all: the first drawing and each time it draws it again.
    bool wait_for_clears(int times, double seconds);
    // Waits until the terminal's input queue holds that many bytes.
    bool wait_for_queued_input(int bytes, double seconds);
    // True when nothing more reaches the terminal for that long.
    bool stays_quiet(double seconds);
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
    // Reads the terminal until `shown` holds or the deadline passes.
    bool read_until(const std::function<bool()>& shown, double seconds);
    void type_ahead(const std::string& bytes);
    void tell_shell(char command, int argument);
    std::string read_pipe(int fd, double seconds);

    int master_ = -1;
    int slave_ = -1;
    int input_pipe_ = -1;
    int output_pipe_ = -1;
    int error_pipe_ = -1;
    int shell_commands_ = -1;
    int stop_reports_ = -1;
    int stops_ = 0;
    pid_t pid_ = -1;
    pid_t program_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    double exit_seconds_ = 0;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    double start_ = 0;
    struct termios mode_before_start_ = {};
};

double monotonic_seconds();
// The binary under test: QELT_BINARY_UNDER_TEST when set, else the one built.
const char* qelt_binary();
// Under an emulator, the program's real-time signal n is the host's n plus
// QELT_HOST_REALTIME_SIGNAL_OFFSET: the harness sends and reads signals in
// the program's numbers. Those beyond the host's last cannot be sent.
int host_signal(int program_signal);
int program_signal(int host_signal);
bool signal_reaches_program(int program_signal);
bool same_mode(const struct termios& a, const struct termios& b);
