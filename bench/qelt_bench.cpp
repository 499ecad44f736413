// Measures the real qelt binary from outside, in pseudo-terminals, and
// prints one table: medians over repeated runs with min and max. Peers run
// the same way in the same session for comparison. Asserts nothing.
//
//   qelt_bench QELT MINIMAL MINIMAL_LIBC MINIMAL_HANDLERS BARE_LOOP [--no-dialog]
//
// MINIMAL is bench/minimal_prompt: one write of the same prompt, one read,
// no C library; MINIMAL_LIBC the same linked statically with the C library;
// MINIMAL_HANDLERS that one catching every signal qelt catches first;
// BARE_LOOP the loop of polls that counted pacing is measured against.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double clock_seconds(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double mono() { return clock_seconds(CLOCK_MONOTONIC); }
double wall() { return clock_seconds(CLOCK_REALTIME); }

// One chunk of output as it arrived.
struct arrival {
    size_t end;  // offset just behind the chunk
    double mono;
    double wall;
};

struct run {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;
    double* exec_time = nullptr;  // monotonic, written by the child just before exec
    std::string output;
    std::vector<arrival> arrivals;
    bool done = false;
    int status = 0;
    double exit_mono = 0;
    struct rusage usage = {};

    // When the output first held the text, searched from `from`; -1 if never.
    double arrived(const std::string& text, size_t from = 0, bool wall_clock = false,
                   size_t* found_end = nullptr) const
    {
        size_t at = output.find(text, from);
        if (at == std::string::npos)
            return -1;
        size_t end = at + text.size();
        if (found_end)
            *found_end = end;
        for (const arrival& a : arrivals)
            if (a.end >= end)
                return wall_clock ? a.wall : a.mono;
        return -1;
    }
    double cpu_ms() const
    {
        double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return seconds * 1e3;
    }
    // The peak resident set of the program's own image since exec, read from
    // /proc while it runs. (ru_maxrss would also count the pages the child
    // shared with this process between fork and exec.)
    double peak_kib = 0;
    void sample_peak()
    {
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
        FILE* status = fopen(path, "r");
        if (!status)
            return;
        char line[256];
        while (fgets(line, sizeof line, status)) {
            double kib = 0;
            if (sscanf(line, "VmHWM: %lf kB", &kib) == 1)
                peak_kib = std::max(peak_kib, kib);
        }
        fclose(status);
    }
};

// The program's path, looked up in PATH when it has no slash.
std::string find_program(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

run spawn(const std::vector<std::string>& words, const std::string& typed_ahead = "")
{
    run r;
    struct winsize size = {25, 80, 0, 0};
    if (openpty(&r.master, &r.slave, nullptr, nullptr, &size) != 0) {
        perror("openpty");
        _exit(2);
    }
    fcntl(r.master, F_SETFD, FD_CLOEXEC);
    void* shared = mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    r.exec_time = static_cast<double*>(shared);
    if (!typed_ahead.empty() && write(r.master, typed_ahead.data(), typed_ahead.size()) < 0)
        perror("write");
    // Everything the child needs is made ready here: between vfork and exec
    // it only sets up its terminal.
    std::string path = find_program(words[0]);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    char term[] = "TERM=xterm";
    char* envp[] = {term, nullptr};
    int slave = r.slave;
    double* exec_time = r.exec_time;
    // vfork: the child borrows this process's memory instead of copying it,
    // so its accounted CPU time and memory are its own program's.
    r.pid = vfork();
    if (r.pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2)
            close(slave);
        *exec_time = mono();
        execve(path.c_str(), argv.data(), envp);
        _exit(127);
    }
    return r;
}

void release(run& r)
{
    if (!r.done) {
        kill(r.pid, SIGKILL);
        waitpid(r.pid, nullptr, 0);
    }
    close(r.master);
    close(r.slave);
    munmap(r.exec_time, sizeof(double));
}

// Reads every running program's output, timestamping each chunk, until all
// have ended, a text has arrived in `watch` (when given), or the deadline.
void pump(std::vector<run*> runs, double seconds, const std::string& text = "", run* watch = nullptr)
{
    double deadline = mono() + seconds;
    for (;;) {
        bool all_done = true;
        for (run* r : runs) {
            if (!r->done && wait4(r->pid, &r->status, WNOHANG, &r->usage) == r->pid) {
                r->done = true;
                r->exit_mono = mono();
            }
            all_done = all_done && r->done;
        }
        if (all_done || mono() > deadline)
            return;
        if (watch && watch->output.find(text) != std::string::npos)
            return;
        std::vector<struct pollfd> ready;
        for (run* r : runs)
            ready.push_back({r->master, POLLIN, 0});
        if (poll(ready.data(), ready.size(), 2) <= 0)
            continue;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (!(ready[i].revents & POLLIN))
                continue;
            char bytes[8192];
            ssize_t got = read(runs[i]->master, bytes, sizeof bytes);
            double at_mono = mono(), at_wall = wall();
            if (got > 0) {
                runs[i]->output.append(bytes, static_cast<size_t>(got));
                runs[i]->arrivals.push_back({runs[i]->output.size(), at_mono, at_wall});
                runs[i]->sample_peak();
            }
        }
    }
}

// Waits for the program's exit alone, with nothing else in the loop.
void wait_exit(run& r)
{
    if (r.done)
        return;
    wait4(r.pid, &r.status, 0, &r.usage);
    r.exit_mono = mono();
    r.done = true;
}

struct figure {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

const char* const legend_end = "Execute immediately.";
const std::string qelt_numbers[] = {"10 ", "9 ", "8 ", "7 ", "6 ", "5 ", "4 ", "3 ", "2 ", "1 ", "0 "};

struct schedule {
    std::vector<double> deviation_ms;  // per number, arrival minus ideal point
};

// Ideal points: the clock's hundredths at the hand-over, at most 90, in each
// following second.
schedule timed_schedule(const run& r)
{
    schedule s;
    size_t from = 0;
    double legend = r.arrived(legend_end, 0, true, &from);
    if (legend < 0)
        return s;
    double second = std::floor(legend);
    double hundredths = std::min(std::floor((legend - second) * 100), 90.0);
    for (int k = 0; k < 11; ++k) {
        double at = r.arrived(qelt_numbers[k], from, true, &from);
        if (at < 0)
            return s;
        double ideal = second + (k + 1) + hundredths / 100;
        s.deviation_ms.push_back((at - ideal) * 1e3);
    }
    return s;
}

// Waits until the time of day is 1 ms into one of its hundredths. qelt reads
// the clock at the hand-over and this process sees the legend a little
// later; starting early in a hundredth keeps both readings in the same one,
// so the ideal points worked out here are the ones qelt aims at.
void start_early_in_a_hundredth()
{
    double phase = std::fmod(wall(), 0.01);
    double wait = phase < 0.001 ? 0.001 - phase : 0.011 - phase;
    struct timespec pause = {0, static_cast<long>(wait * 1e9)};
    nanosleep(&pause, nullptr);
}

std::string dialog_command_available(bool wanted)
{
    if (!wanted)
        return "";
    return access("/usr/bin/dialog", X_OK) == 0 ? "/usr/bin/dialog" : "";
}

// Decides as qelt does: SPACE 1, ENTER 0, any other key ignored. IFS is
// emptied for the read, which would otherwise strip the blank and take
// SPACE for ENTER.
const char* const bash_countdown =
    "for i in 10 9 8 7 6 5 4 3 2 1 0; do printf '%s ' $i; "
    "if IFS= read -rsn1 -t 1 k; then case $k in ' ') exit 1;; '') exit 0;; esac; fi; done; exit 0";

std::vector<std::string> dialog_pause(const std::string& dialog)
{
    return {dialog, "--pause", "Starting the board", "10", "40", "11"};
}

std::vector<std::string> bash_loop()
{
    return {"bash", "--norc", "-c", bash_countdown};
}

double file_kib(const std::string& name)
{
    struct stat status;
    return stat(name.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1024 : 0;
}

void print_row(const char* name, const figure& f, const char* unit, const char* target, bool met,
               const figure* dialog, const figure* bash, const figure* minimal = nullptr,
               const figure* minimal_libc = nullptr, const figure* minimal_handlers = nullptr,
               const figure* minimal_holding = nullptr)
{
    auto number = [](double v) {
        char text[32];
        double size = std::fabs(v);
        snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 1 ? "%.2f" : "%.3f", v);
        return std::string(text);
    };
    auto cell = [&](const figure& x) {
        return number(x.median()) + " " + unit + " (" + number(x.min()) + " to " + number(x.max())
            + ", " + std::to_string(x.values.size()) + " runs)";
    };
    auto peer = [&](const figure* p) {
        if (!p || p->empty())
            return std::string("-");
        return cell(*p) + ", x" + number(p->median() / f.median());
    };
    printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name, f.empty() ? "-" : cell(f).c_str(), target,
           f.empty() ? "-" : (met ? "met" : "MISSED"), peer(dialog).c_str(), peer(bash).c_str(),
           peer(minimal).c_str(), peer(minimal_libc).c_str(), peer(minimal_handlers).c_str(),
           peer(minimal_holding).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        fprintf(stderr, "usage: qelt_bench QELT MINIMAL MINIMAL_LIBC MINIMAL_HANDLERS MINIMAL_HOLDING BARE_LOOP"
                        " [--no-dialog]\n");
        return 2;
    }
    const std::string qelt = argv[1];
    const std::string minimal = argv[2];
    const std::string minimal_libc = argv[3];
    const std::string minimal_handlers = argv[4];
    const std::string minimal_holding = argv[5];
    const std::string bare_loop = argv[6];
    const std::string dialog = dialog_command_available(!(argc > 7 && std::string(argv[7]) == "--no-dialog"));
    // A whole `qelt 0` takes a few tenths of a millisecond, and on a shared
    // machine its CPU varies by a third from run to run: its figure takes
    // many runs.
    const int timed_runs = 5, peer_runs = 3, short_runs = 60, counted_runs = 9, whole_runs = 200;

    // Timed runs, all at once: qelt, and the peers for the same eleven seconds.
    std::vector<run> timed, dialog_runs, bash_runs;
    timed.reserve(timed_runs);
    for (int i = 0; i < timed_runs; ++i) {
        start_early_in_a_hundredth();
        timed.push_back(spawn({qelt}));
        // Read the legend as it arrives, so its time is not a late one.
        pump({&timed.back()}, 1, legend_end, &timed.back());
    }
    for (int i = 0; i < peer_runs && !dialog.empty(); ++i)
        dialog_runs.push_back(spawn(dialog_pause(dialog)));
    for (int i = 0; i < peer_runs; ++i)
        bash_runs.push_back(spawn(bash_loop()));
    std::vector<run*> all;
    for (auto* group : {&timed, &dialog_runs, &bash_runs})
        for (run& r : *group)
            all.push_back(&r);
    pump(all, 30);

    figure worst_step, drift, total, cpu, memory, wall_time;
    figure dialog_cpu, dialog_memory, dialog_wall, bash_cpu, bash_memory, bash_wall;
    for (run& r : timed) {
        schedule s = timed_schedule(r);
        if (s.deviation_ms.size() == 11) {
            double worst = 0;
            for (double d : s.deviation_ms)
                worst = std::max(worst, std::fabs(d));
            worst_step.add(worst);
            drift.add(s.deviation_ms.back() - s.deviation_ms.front());
            total.add(s.deviation_ms.back());
        }
        cpu.add(r.cpu_ms());
        memory.add(r.peak_kib);
        wall_time.add(r.exit_mono - *r.exec_time);
    }
    for (run& r : dialog_runs) {
        dialog_cpu.add(r.cpu_ms());
        dialog_memory.add(r.peak_kib);
        dialog_wall.add(r.exit_mono - *r.exec_time);
    }
    for (run& r : bash_runs) {
        bash_cpu.add(r.cpu_ms());
        bash_memory.add(r.peak_kib);
        bash_wall.add(r.exit_mono - *r.exec_time);
    }
    for (run* r : all)
        release(*r);

    // Start-up and key response, one run at a time.
    figure startup, response, dialog_startup, dialog_response, bash_startup, bash_response;
    figure minimal_startup, minimal_response, libc_startup, libc_response, handlers_startup, handlers_response;
    figure holding_startup, holding_response;
    figure prompt_memory, minimal_memory, libc_memory, handlers_memory, holding_memory;
    // Exec to the legend, then SPACE to the exit with status 1; the peak
    // memory read as the prompt arrived.
    auto prompt_and_key = [](const std::vector<std::string>& words, figure& to_prompt, figure& to_exit,
                             figure& peak) {
        run r = spawn(words);
        pump({&r}, 5, legend_end, &r);
        double ready = r.arrived(legend_end);
        double typed = mono();
        if (write(r.master, " ", 1) == 1) {
            wait_exit(r);
            if (ready > 0 && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) {
                to_prompt.add((ready - *r.exec_time) * 1e3);
                to_exit.add((r.exit_mono - typed) * 1e3);
                peak.add(r.peak_kib);
            }
        }
        release(r);
    };
    for (int i = 0; i < short_runs; ++i) {
        prompt_and_key({qelt, "65535"}, startup, response, prompt_memory);
        prompt_and_key({minimal}, minimal_startup, minimal_response, minimal_memory);
        prompt_and_key({minimal_libc}, libc_startup, libc_response, libc_memory);
        prompt_and_key({minimal_handlers}, handlers_startup, handlers_response, handlers_memory);
        prompt_and_key({minimal_holding}, holding_startup, holding_response, holding_memory);
    }
    // A whole run's CPU: `qelt 0` (every step drawn, one look each, the
    // countdown runs out: status 0) beside the prompt with handlers doing
    // the same, and the one that also holds the terminal as qelt does, in
    // turns. Counted only when each ended with status 0. The output fits
    // the terminal's buffer: nothing here wakes while they run.
    figure quick_cpu, handlers_cpu, holding_cpu;
    auto whole_run_cpu = [](const std::vector<std::string>& words, const std::string& typed, int status,
                            figure& cpu) {
        run r = spawn(words, typed);
        wait_exit(r);
        if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == status)
            cpu.add(r.cpu_ms());
        release(r);
    };
    for (int i = 0; i < whole_runs; ++i) {
        whole_run_cpu({qelt, "0"}, "", 0, quick_cpu);
        whole_run_cpu({minimal_handlers, "0"}, "", 0, handlers_cpu);
        whole_run_cpu({minimal_holding, "0"}, "", 0, holding_cpu);
    }
    figure size, minimal_size, libc_size, handlers_size;
    size.add(file_kib(qelt));
    minimal_size.add(file_kib(minimal));
    libc_size.add(file_kib(minimal_libc));
    handlers_size.add(file_kib(minimal_handlers));
    for (int i = 0; i < peer_runs * 2; ++i) {
        run b = spawn(bash_loop());
        pump({&b}, 5, "10 ", &b);
        double ready = b.arrived("10 ");
        double typed = mono();
        if (write(b.master, " ", 1) == 1) {
            wait_exit(b);
            // Counted only when it decided as qelt does: SPACE, status 1.
            if (ready > 0 && WIFEXITED(b.status) && WEXITSTATUS(b.status) == 1) {
                bash_startup.add((ready - *b.exec_time) * 1e3);
                bash_response.add((b.exit_mono - typed) * 1e3);
            }
        }
        release(b);
        if (dialog.empty())
            continue;
        run d = spawn(dialog_pause(dialog));
        pump({&d}, 5, "Starting the board", &d);
        double shown = d.arrived("Starting the board");
        typed = mono();
        if (write(d.master, "\r", 1) == 1) {
            pump({&d}, 5);
            if (shown > 0) {
                dialog_startup.add((shown - *d.exec_time) * 1e3);
                dialog_response.add((d.exit_mono - typed) * 1e3);
            }
        }
        release(d);
    }

    // Counted pacing against the bare loop of as many polls of a terminal
    // in the same mode, each run as qelt is, one after the other, so that
    // each ratio is of two runs on the machine as it was. Their output
    // fits the terminal's buffer: nothing here wakes while they run.
    figure ratio, cpu_ratio, counted_wall, bare_wall;
    for (int i = 0; i < counted_runs; ++i) {
        run r = spawn({qelt, "65535"});
        wait_exit(r);
        run b = spawn({bare_loop});
        wait_exit(b);
        double qelt_ms = (r.exit_mono - *r.exec_time) * 1e3, bare_ms = (b.exit_mono - *b.exec_time) * 1e3;
        if (WIFEXITED(r.status) && WIFEXITED(b.status)) {
            counted_wall.add(qelt_ms);
            bare_wall.add(bare_ms);
            ratio.add(qelt_ms / bare_ms);
            cpu_ratio.add(r.cpu_ms() / b.cpu_ms());
        }
        release(r);
        release(b);
    }

    printf("| figure | qelt: median (min-max, runs) | target | | dialog --pause (ratio) | bash read -t 1 loop (ratio) "
           "| minimal prompt (ratio) | minimal prompt, static C library (ratio) | the same with qelt's signal handlers "
           "(ratio) | the same holding the terminal as qelt does (ratio) |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|\n");
    print_row("timed run: worst step off its point", worst_step, "ms", "<= 2 ms",
              !worst_step.empty() && worst_step.median() <= 2, nullptr, nullptr);
    print_row("timed run: drift, last step minus first", drift, "ms", "none (within 1 ms)", !drift.empty()
              && std::fabs(drift.median()) <= 1, nullptr, nullptr);
    print_row("timed run: last number off its point", total, "ms", "", true, nullptr, nullptr);
    print_row("timed run: wall time", wall_time, "s", "about 11 s", true, &dialog_wall, &bash_wall);
    print_row("timed run: CPU, user + system", cpu, "ms", "<= 2 ms", cpu.median() <= 2, &dialog_cpu, &bash_cpu);
    print_row("timed run: peak memory (VmHWM)", memory, "KiB", "<= 40 KiB", memory.max() <= 40, &dialog_memory,
              &bash_memory);
    print_row("prompt: peak memory (VmHWM)", prompt_memory, "KiB", "<= 40 KiB", prompt_memory.max() <= 40, nullptr,
              nullptr, &minimal_memory, &libc_memory, &handlers_memory, &holding_memory);
    print_row("binary size", size, "KiB", "<= 32 KiB", size.max() <= 32, nullptr, nullptr, &minimal_size, &libc_size,
              &handlers_size);
    // The targets of start-up and of a whole run's CPU are set against the
    // peer that keeps qelt's promises and does nothing else: the floor for
    // a program that holds the terminal as qelt does.
    bool near_minimal = !startup.empty() && !holding_startup.empty()
        && startup.median() <= 1.05 * holding_startup.median();
    print_row("start-up: exec to complete prompt", startup, "ms", "<= 1.05 x the holding peer", near_minimal,
              &dialog_startup, &bash_startup, &minimal_startup, &libc_startup, &handlers_startup, &holding_startup);
    print_row("key response: SPACE to exit", response, "ms", "<= 0.5 ms", !response.empty() && response.median() <= 0.5,
              &dialog_response, &bash_response, &minimal_response, &libc_response, &handlers_response,
              &holding_response);
    bool quick_near = !quick_cpu.empty() && !holding_cpu.empty() && quick_cpu.median() <= 1.05 * holding_cpu.median();
    print_row("qelt 0: CPU of the whole run, user + system", quick_cpu, "ms", "<= 1.05 x the holding peer",
              quick_near, nullptr, nullptr, nullptr, nullptr, &handlers_cpu, &holding_cpu);
    print_row("counted 65535: wall time", counted_wall, "ms", "", true, nullptr, nullptr);
    print_row("bare loop of 720896 polls: wall time", bare_wall, "ms", "", true, nullptr, nullptr);
    print_row("counted 65535 / bare loop, wall time", ratio, "", "", true, nullptr, nullptr);
    print_row("counted 65535 / bare loop, CPU", cpu_ratio, "", "<= 1.05", !cpu_ratio.empty() && cpu_ratio.median() <= 1.05, nullptr,
              nullptr);
    if (dialog.empty())
        printf("\ndialog was not installed: its column is empty.\n");
    printf("\nPeers: dialog --pause for 11 s (start-up: to its text; key: ENTER), and a bash loop of\n"
           "IFS= read -rsn1 -t 1 (start-up: to its first number), and the minimal prompt: one write of the\n"
           "same screen and reads until SPACE or ENTER, without a C library, and the same linked statically\n"
           "with the C library qelt is linked with, and that one catching every signal qelt catches before\n"
           "it takes the terminal (its whole run's CPU: counting down as `qelt 0` does), and that one\n"
           "making the system calls with which qelt holds the terminal: its own descriptor of it, the\n"
           "looks at the start, and at each step one at the foreground and one at the mode. Each decides as\n"
           "qelt does (SPACE 1, ENTER 0; dialog takes SPACE for its OK, so it is timed with ENTER).\n"
           "Ratios are peer / qelt.\n");
    return 0;
}
