// A stream buffer that hands every complete line written to it to OnLine, so a test or a
// tool can read the rig's trace while the rig writes it and keep only what it counts.
#pragma once
#include <streambuf>
#include <string>

namespace rig {

class TraceLines : public std::streambuf {
protected:
    virtual void OnLine(const std::string& line) = 0;

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (c == '\n') {
            OnLine(line_);
            line_.clear();
        } else {
            line_.push_back(char(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
        return n;
    }

private:
    std::string line_;
};

}  // namespace rig
