// What the Windows tests under wine share: temporary files and their
// contents, Unix paths as wine's drive Z: names them, and qelt.exe started
// with an exact command line.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

inline std::string windows_path(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;  // wine's drive for the Unix root
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline std::string temporary_file(const std::string& contents)
{
    char directory[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    GetTempFileNameA(directory, "qlt", 0, name);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}

inline std::string contents_of(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

enum class file_use { read, write };

// A handle the started program inherits; writing truncates the file.
inline HANDLE inheritable_file(const std::string& name, file_use use)
{
    bool writing = use == file_use::write;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(name.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts qelt.exe with the text behind its name as the rest of its command
// line and the given standard handles, which it inherits; a console of its
// own (CREATE_NEW_CONSOLE) gets the title.
inline bool start_qelt(const std::string& rest, HANDLE in, HANDLE out, HANDLE err, DWORD flags,
                       PROCESS_INFORMATION* process, const char* console_title = nullptr)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.lpTitle = const_cast<char*>(console_title);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string program = windows_path(QELT_BINARY);
    // wine has been seen to refuse a process now and then while it is busy;
    // that is no fault of qelt's, which never ran, so it is asked again.
    for (int attempt = 0; attempt < 3; ++attempt, Sleep(200)) {
        std::string command_line = "\"" + program + "\"" + rest;
        if (CreateProcessA(program.c_str(), &command_line[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &startup, process))
            return true;
        fprintf(stderr, "CreateProcess of %s failed with error %lu\n", program.c_str(), GetLastError());
    }
    return false;
}
