// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#endif

// Qt reads and writes text as UTF-8 whatever the locale. Where the environment's character type
// is not UTF-8 (the C or POSIX locale of cron, a bare systemd unit, env -i), Qt 6.8 switches
// it to a UTF-8 one as it starts, and says so in four lines on stderr; Qt 6.4 says nothing. Called
// first in main(), this makes the same choice in the environment before Qt starts (the
// locale's own UTF-8 form, else C.UTF-8), so no Qt release finds anything to say and the output
// keeps its bytes. The other categories stay as the environment sets them.
inline void useUtf8CharacterType() {
#ifdef Q_OS_UNIX
    const auto isUtf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
    };
    const char* current = std::setlocale(LC_CTYPE, "");
    if (current && isUtf8()) {
        std::setlocale(LC_CTYPE, "C");
        return;
    }
    std::string own = current ? current : "C";
    own = own.substr(0, own.find_first_of(".@")) + ".UTF-8";
    for (const char* candidate : {own.c_str(), "C.UTF-8", "C.utf8"}) {
        if (!std::setlocale(LC_CTYPE, candidate))
            continue;
        // LC_ALL outranks LC_CTYPE: its value goes to each of the other categories instead.
        if (const char* all = std::getenv("LC_ALL"); all && *all) {
            const std::string value = all;
            for (const char* category :
                 {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
                  "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
                setenv(category, value.c_str(), 1);
            unsetenv("LC_ALL");
        }
        setenv("LC_CTYPE", candidate, 1);
        break;
    }
    // Qt applies the environment itself as it starts.
    std::setlocale(LC_CTYPE, "C");
#endif
}
