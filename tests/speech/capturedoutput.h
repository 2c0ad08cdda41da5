#pragma once

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

// Catches what the code under test writes to one standard stream (1 or 2)
// at the file-descriptor level, so C and C++ writers are both caught.
class CapturedOutput
{
public:
    explicit CapturedOutput(int fd) : m_fd(fd), m_file(std::tmpfile())
    {
        flushAll();
        m_saved = ::dup(m_fd);
        ::dup2(::fileno(m_file), m_fd);
    }
    ~CapturedOutput() { restore(); }

    // Stops capturing and returns everything written meanwhile.
    std::string text()
    {
        restore();
        return m_text;
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        flushAll();
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            m_text.append(buffer, read);
        std::fclose(m_file);
    }

    int m_fd;
    std::FILE *m_file;
    int m_saved = -1;
    std::string m_text;
};
