// Reads the blank-separated words of a command line.
#pragma once

#include <cstring>

// Walks the words of a 0-terminated text; never reads past its end.
struct Words {
  const char *p;
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void SkipBlanks() {
    while (*p && Blank(*p)) p++;
  }
  bool AtEnd() {
    SkipBlanks();
    return *p == 0;
  }
  bool NextIs(const char *w) {
    SkipBlanks();
    size_t n = strlen(w);
    return strncmp(p, w, n) == 0 && (p[n] == 0 || Blank(p[n]));
  }
  // Copies the next word, cut to `max` characters, into out.
  void Next(char *out, int max) {
    SkipBlanks();
    int n = 0;
    for (; *p && !Blank(*p); p++)
      if (n < max) out[n++] = *p;
    out[n] = 0;
  }
  // Passes over the next word.
  void Skip() {
    SkipBlanks();
    while (*p && !Blank(*p)) p++;
  }
};
