// Starts a program and times, from the moment before exec, what a user would
// see of its start: the first frames in which a region of its window shows
// new content. Optionally also reads the floor's "first script ran" marker.
// Prints the figures and the program's pid, then leaves the program running.
//
//   launch_probe --title T --region X,Y,W,H --frames N [--marker TEXT] --log FILE -- PROGRAM ARGS…
//
// --owner PID looks for a window of a program already running (a second
// launch hands over to the first). Without a program to start, --after TEXT
// times from the moment TEXT first appears in the log FILE instead, or
// --click from a click where the pointer is (xdotool's, as a person's would
// arrive). With --colour RRGGBB a frame counts only once the region holds
// that colour; with --click, only once it differs from what it showed before.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the floor's marker
constexpr auto kPoll = std::chrono::milliseconds(4);
constexpr auto kTimeout = std::chrono::seconds(30);

struct Options {
    std::string title, marker, log, after;
    bool click = false;
    std::optional<unsigned long> colour;
    int x = 0, y = 0, width = 0, height = 0, frames = 1;
    pid_t owner = 0;
    std::vector<char*> command;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            o.command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--click") {
            o.click = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        if (arg == "--title") o.title = value;
        else if (arg == "--marker") o.marker = value;
        else if (arg == "--log") o.log = value;
        else if (arg == "--after") o.after = value;
        else if (arg == "--owner") o.owner = std::stoi(value);
        else if (arg == "--frames") o.frames = std::stoi(value);
        else if (arg == "--colour") o.colour = std::stoul(value, nullptr, 16);
        else if (arg == "--region" && std::sscanf(value, "%d,%d,%d,%d", &o.x, &o.y, &o.width, &o.height) == 4) continue;
        else return std::nullopt;
    }
    const bool attached = o.command.empty() && (!o.after.empty() || o.click) && o.owner > 0;
    if ((o.command.empty() && !attached) || o.title.empty() || o.log.empty() || o.width <= 0) return std::nullopt;
    o.command.push_back(nullptr);
    return o;
}

pid_t launch(const Options& o) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::FILE* log = std::fopen(o.log.c_str(), "w");
    if (!log) _exit(127);
    dup2(fileno(log), STDOUT_FILENO);
    dup2(fileno(log), STDERR_FILENO);
    execvp(o.command[0], o.command.data());
    _exit(127);
}

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroy {
    void operator()(XImage* i) const { XDestroyImage(i); }
};

// Windows come and go while the probe walks the tree; a vanished one is skipped.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The process that started `pid`; 0 when it is unknown.
pid_t parent_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Whether the window is the program's: its own, or its window process's.
bool has_pid(Display* d, Window w, pid_t pid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(d, "_NET_WM_PID", False);
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) != Success)
        return false;
    const pid_t owner = data && count == 1 && format == 32 ? static_cast<pid_t>(*reinterpret_cast<long*>(data)) : 0;
    if (data) XFree(data);
    return owner != 0 && (owner == pid || parent_of(owner) == pid);
}

// The title as the desktop shows it: _NET_WM_NAME is UTF-8, where WM_NAME
// could not hold an em dash.
std::string window_title(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    std::string title;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, utf8, &type, &format, &count, &left, &data) == Success &&
        data && format == 8) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return title;
}

bool is_target(Display* d, Window w, const std::string& title, pid_t pid) {
    return window_title(d, w) == title && has_pid(d, w, pid);
}

// Window managers reparent top-levels into frames, so the search goes deep.
Window find_window(Display* d, Window from, const std::string& title, pid_t pid) {
    if (is_target(d, from, title, pid)) return from;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, from, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = find_window(d, children[i], title, pid);
    if (children) XFree(children);
    return found;
}

// A fingerprint of the region, or nothing while it is one flat colour.
std::optional<std::size_t> region_print(Display* d, Window w, const Options& o) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    if (attributes.width < o.x + o.width || attributes.height < o.y + o.height) return std::nullopt;
    std::unique_ptr<XImage, ImageDestroy> image(XGetImage(d, w, o.x, o.y, o.width, o.height, AllPlanes, ZPixmap));
    if (!image) return std::nullopt;
    const unsigned long first = XGetPixel(image.get(), 0, 0);
    bool flat = true, coloured = !o.colour;
    std::size_t print = 1469598103934665603u;
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            flat = flat && pixel == first;
            coloured = coloured || (pixel & 0xffffff) == *o.colour;
            print = (print ^ pixel) * 1099511628211u;
        }
    }
    if (flat || !coloured) return std::nullopt;
    return print;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The marker carries the program's own monotonic time in microseconds.
std::optional<double> marker_time(const Options& o, Clock::time_point start) {
    std::ifstream log(o.log);
    for (std::string line; std::getline(log, line);) {
        const auto at = line.find(o.marker);
        if (at == std::string::npos) continue;
        const long long micros = std::stoll(line.substr(at + o.marker.size()));
        const auto start_micros = std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch());
        return (micros - start_micros.count()) / 1e6;
    }
    return std::nullopt;
}

bool log_has(const Options& o, const std::string& text) {
    std::ifstream log(o.log);
    for (std::string line; std::getline(log, line);) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

bool poll_until(Clock::time_point start, const std::function<bool()>& done) {
    while (!done()) {
        if (Clock::now() - start > kTimeout) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// A click where the pointer is, by xdotool as a person's would arrive.
void click() {
    if (fork() == 0) {
        execlp("xdotool", "xdotool", "click", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
}

std::vector<double> frame_times(Display* d, const Options& o, pid_t pid, Clock::time_point start,
                                std::optional<std::size_t> last = std::nullopt) {
    Window window = 0;
    std::vector<double> times;
    poll_until(start, [&] {
        if (!window) window = find_window(d, DefaultRootWindow(d), o.title, pid);
        const auto print = window ? region_print(d, window, o) : std::nullopt;
        if (print && print != last) {
            times.push_back(seconds_since(start));
            last = print;
        }
        return static_cast<int>(times.size()) >= o.frames;
    });
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: launch_probe --title T --region X,Y,W,H [--frames N] [--marker TEXT] [--owner PID] "
                   "--log FILE -- PROGRAM ARGS…\n"
                   "       launch_probe --title T --region X,Y,W,H [--frames N] [--colour RRGGBB] --owner PID "
                   "(--after TEXT | --click) --log FILE\n",
                   stderr);
        return 2;
    }
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display) return 2;
    XSetErrorHandler(ignore_x_error);
    pid_t pid = options->owner;
    // The line may be minutes away (a session running out): no time-out here.
    while (options->command.size() == 1 && !options->click && !log_has(*options, options->after))
        std::this_thread::sleep_for(kPoll);
    std::optional<std::size_t> before;
    if (options->click) {
        if (Window window = find_window(display.get(), DefaultRootWindow(display.get()), options->title, pid))
            before = region_print(display.get(), window, *options);
    }
    const auto start = Clock::now();
    if (options->command.size() > 1) {
        const pid_t launched = launch(*options);
        if (!pid) pid = launched;
    }
    if (options->click) click();
    const auto frames = frame_times(display.get(), *options, pid, start, before);
    std::optional<double> marker;
    if (!options->marker.empty()) poll_until(start, [&] { return (marker = marker_time(*options, start)).has_value(); });

    std::printf("pid=%d", pid);
    for (std::size_t i = 0; i < frames.size(); ++i) std::printf(" frame%zu=%.3f", i + 1, frames[i]);
    if (marker) std::printf(" marker=%.3f", *marker);
    std::printf("\n");
    const bool complete = static_cast<int>(frames.size()) == options->frames && (options->marker.empty() || marker);
    if (!complete) kill(pid, SIGTERM);
    return complete ? 0 : 1;
}
