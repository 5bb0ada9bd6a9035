// SPDX-License-Identifier: MIT
#include "SendArguments.h"

#include "protocol/CommandWords.h"
#include "protocol/DisplaySetup.h"
#include "protocol/Readouts.h"

#include <QRegularExpression>
#include <optional>

namespace {

QString quoted(const QString& word) {
    return QLatin1Char('"') + word + QLatin1Char('"');
}

QStringList wordsOf(CommandCode code) {
    QStringList words;
    for (const ValueWord& value : valueWords(code))
        words << QLatin1String(value.word);
    return words;
}

QStringList commandWords() {
    QStringList words;
    for (const ScriptCommand& command : scriptCommands())
        words << QLatin1String(command.word);
    return words;
}

// Plain decimal digits only: no sign, no blank, no exponent.
std::optional<int> decimal(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

// A list position given as its number or its short name.
std::optional<int> listPosition(const QString& text, std::span<const ListEntry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (text == QLatin1String(entries[i].word))
            return static_cast<int>(i);
    const std::optional<int> number = decimal(text);
    if (number && *number < std::ssize(entries))
        return number;
    return std::nullopt;
}

QString listChoices(std::span<const ListEntry> entries) {
    QStringList words;
    for (std::size_t i = 0; i < entries.size(); ++i)
        words << QStringLiteral("%1 or %2").arg(i).arg(QLatin1String(entries[i].word));
    return words.join(QStringLiteral(", "));
}

// "1-194".
QString spanOf(ControlRange range) {
    return QStringLiteral("%1-%2").arg(range.low).arg(range.high);
}

// The options of the whole command line, which also end a display command's own options.
bool isSendOption(const QString& argument) {
    const QString option = argument.section(u'=', 0, 0);
    for (const char* name :
         {"--port", "--dry-run", "--verbose", "--help", "-h", "--version", "--direct"})
        if (option == QLatin1String(name))
            return true;
    return false;
}

class Parser {
public:
    Parser(const QStringList& arguments, const StoredChoice& stored)
        : m_arguments(arguments), m_stored(stored) {}

    ParsedArguments parse() {
        parseOptions();
        while (!failed() && !atEnd()) {
            parseCommand();
            if (!failed() && !atEnd() && m_arguments.at(m_next).startsWith(u'-'))
                parseOptionsAfterTheLast();
        }
        if (!failed() && m_request.commandStream && !m_request.frames.isEmpty())
            fail(QStringLiteral("- reads the commands from standard input; give none beside it"));
        if (!failed() && m_request.commandStream && m_request.dryRun)
            fail(QStringLiteral("--dry-run does not go with -"));
        if (!failed() && m_request.frames.isEmpty() && !m_request.help && !m_request.version &&
            !m_request.commandStream)
            fail(QStringLiteral("no command given; commands: %1")
                     .arg(commandWords().join(QStringLiteral(", "))));
        if (failed())
            m_request.frames.clear();
        return {m_request, m_outcome};
    }

private:
    bool failed() const { return m_outcome.failed(); }
    void fail(const QString& description) { m_outcome = Outcome::failure(description); }

    bool atEnd() const { return m_next >= m_arguments.size(); }
    QString take() { return m_arguments.at(m_next++); }

    // An option's value: "--port Com2" or "--port=Com2".
    std::optional<QString> optionValue(const QString& argument, const QString& option) {
        if (argument.startsWith(option + QLatin1Char('=')))
            return argument.mid(option.size() + 1);
        if (atEnd()) {
            fail(QStringLiteral("%1 needs a value").arg(option));
            return std::nullopt;
        }
        return take();
    }

    void parseOptionsAfterTheLast() {
        const QString first = m_arguments.at(m_next);
        parseOptions();
        if (!failed() && !atEnd())
            fail(QStringLiteral("%1 stands between commands; options go before the first "
                                "command or after the last")
                     .arg(quoted(first)));
    }

    void parseOptions() {
        while (!failed() && !atEnd() && m_arguments.at(m_next).startsWith(u'-')) {
            const QString argument = take();
            if (argument == QLatin1String("--dry-run")) {
                m_request.dryRun = true;
            } else if (argument == QLatin1String("--verbose")) {
                m_request.verbose = true;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                m_request.help = true;
            } else if (argument == QLatin1String("--version")) {
                m_request.version = true;
            } else if (argument == QLatin1String("--direct")) {
                m_request.direct = true;
            } else if (argument == QLatin1String("-")) {
                m_request.commandStream = true;
            } else if (argument == QLatin1String("--port") ||
                       argument.startsWith(QLatin1String("--port="))) {
                if (const auto value = optionValue(argument, QStringLiteral("--port")))
                    m_request.port = *value;
            } else {
                fail(QStringLiteral("unknown option %1; options: --port PORT, --direct, "
                                    "--dry-run, --verbose, --help, --version, -")
                         .arg(quoted(argument)));
            }
        }
    }

    void plan(CommandCode code, QByteArray payload, const QString& command) {
        m_request.frames.append({code, std::move(payload), false, command});
    }

    void parseCommand() {
        const QString word = take();
        const ScriptCommand* command = findScriptCommand(word);
        if (!command) {
            fail(QStringLiteral("unknown command %1; commands: %2")
                     .arg(quoted(word), commandWords().join(QStringLiteral(", "))));
            return;
        }
        switch (command->argument) {
        case ScriptCommand::Argument::None:
            plan(command->code, {}, word);
            return;
        case ScriptCommand::Argument::Fixed:
            plan(command->code, QByteArray(1, static_cast<char>(command->fixedValue)), word);
            return;
        case ScriptCommand::Argument::Choice:
            parseChoice(*command);
            return;
        case ScriptCommand::Argument::Preset:
            parsePreset(*command);
            return;
        case ScriptCommand::Argument::Display:
            parseDisplay();
            return;
        }
    }

    void parseChoice(const ScriptCommand& command) {
        const QString name = QLatin1String(command.word);
        QStringList choices = wordsOf(command.code);
        if (command.code == CommandCode::TcMode)
            choices << QStringLiteral("0-%1").arg(valueWords(command.code).size() - 1);
        if (atEnd()) {
            fail(QStringLiteral("%1 needs one of: %2").arg(name, choices.join(u'|')));
            return;
        }
        const QString argument = take();
        int value = valueOfWord(command.code, argument);
        if (value < 0 && command.code == CommandCode::TcMode) {
            const std::optional<int> number = decimal(argument);
            if (number && *number < std::ssize(valueWords(command.code)))
                value = *number;
        }
        if (value < 0) {
            fail(QStringLiteral("%1: %2 is not one of %3")
                     .arg(name, quoted(argument), choices.join(u'|')));
            return;
        }
        plan(command.code, QByteArray(1, static_cast<char>(value)), name + u' ' + argument);
    }

    void parsePreset(const ScriptCommand& command) {
        const bool isTime = command.code == CommandCode::TimePreset;
        const QString name = QLatin1String(command.word);
        const QString expected = isTime ? QStringLiteral("a time HH:MM:SS:FF from 00:00:00:00 to "
                                                         "23:59:59:29, eight digits or now")
                                        : QStringLiteral("eight digits");
        if (atEnd()) {
            fail(QStringLiteral("%1 needs %2").arg(name, expected));
            return;
        }
        const QString argument = take();
        if (isTime && argument == QLatin1String("now")) {
            m_request.frames.append({command.code, {}, true, name + QStringLiteral(" now")});
            return;
        }
        QString digits = argument;
        static const QRegularExpression colonTime(
            QStringLiteral("^([0-9]{2}):([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
        if (isTime && colonTime.match(argument).hasMatch())
            digits.remove(u':');
        static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
        bool good = eightDigits.match(digits).hasMatch();
        if (good && isTime) {
            const int limits[] = {23, 59, 59, 29};
            for (int pair = 0; pair < 4 && good; ++pair)
                good = digits.mid(pair * 2, 2).toInt() <= limits[pair];
        }
        if (!good) {
            fail(QStringLiteral("%1: %2 is not %3").arg(name, quoted(argument), expected));
            return;
        }
        plan(command.code, digits.toLatin1(), name + u' ' + argument);
    }

    // A display field that names a list's entry, by its number or its short name.
    std::optional<int> listField(const QString& option, const QString& text,
                                 std::span<const ListEntry> entries) {
        const std::optional<int> position = listPosition(text, entries);
        if (!position)
            fail(QStringLiteral("display %1: %2 is not one of %3")
                     .arg(option, quoted(text), listChoices(entries)));
        return position;
    }

    // A display field as the readout shows it, within its range.
    std::optional<int> readout(const QString& option, const QString& text, ControlRange range,
                               const QString& why = {}) {
        const std::optional<int> number = decimal(text);
        if (number && range.contains(*number))
            return number;
        // One pass, so that a placeholder in the operator's text stays text.
        fail(QStringLiteral("display %1: %2 is not a number from %3 to %4%5")
                 .arg(option, quoted(text), QString::number(range.low), QString::number(range.high),
                      why));
        return std::nullopt;
    }

    void parseDisplay() {
        using namespace StartupSettings;
        DisplaySetup setup{.window = m_stored(wmode),
                           .display = m_stored(dmode),
                           .vpos = m_stored(vpos),
                           .vsize = m_stored(vsize),
                           .hsize = m_stored(hsize)};
        int fontValue = m_stored(font);
        std::optional<QString> hposText;
        QStringList given{QStringLiteral("display")};

        while (!failed() && !atEnd() && m_arguments.at(m_next).startsWith(u"--") &&
               !isSendOption(m_arguments.at(m_next))) {
            const QString argument = take();
            const QString option = argument.section(u'=', 0, 0);
            const std::optional<QString> value = optionValue(argument, option);
            if (!value)
                return;
            given << option << *value;
            if (option == QLatin1String("--window")) {
                if (const auto position = listField(option, *value, windowModeEntries()))
                    setup.window = *position;
            } else if (option == QLatin1String("--mode")) {
                if (const auto position = listField(option, *value, displayModeEntries()))
                    setup.display = *position;
            } else if (option == QLatin1String("--hpos")) {
                hposText = *value; // its range depends on the display mode, known at the end
            } else if (option == QLatin1String("--vpos")) {
                if (const auto number = readout(option, *value, Readouts::vposReadouts))
                    setup.vpos = Readouts::vposValue(*number);
            } else if (option == QLatin1String("--hsize")) {
                if (const auto number = readout(option, *value, Readouts::hsizeReadouts))
                    setup.hsize = Readouts::hsizeValue(*number);
            } else if (option == QLatin1String("--vsize")) {
                if (const auto number = readout(option, *value, ControlRanges::vsize))
                    setup.vsize = *number;
            } else if (option == QLatin1String("--font")) {
                const int value_ = valueOfWord(CommandCode::FontMode, *value);
                if (value_ < 0)
                    fail(QStringLiteral("display --font: %1 is not one of %2")
                             .arg(quoted(*value), wordsOf(CommandCode::FontMode).join(u'|')));
                else
                    fontValue = value_;
            } else {
                fail(QStringLiteral("display: unknown option %1; options: --window, --mode, "
                                    "--hpos, --vpos, --hsize, --vsize, --font")
                         .arg(quoted(option)));
            }
        }
        if (failed())
            return;

        const int hposTop = Readouts::hposTop(setup.display);
        setup.hpos = std::min(m_stored(hpos), hposTop); // as the panel narrows it
        if (hposText) {
            const QString why =
                setup.display == 0 ? QStringLiteral(" with display mode side-by-side") : QString();
            const auto number = readout(QStringLiteral("--hpos"), *hposText,
                                        {ControlRanges::hpos.low, hposTop}, why);
            if (!number)
                return;
            setup.hpos = *number;
        }
        const QString command = given.join(u' ');
        plan(CommandCode::DisplaySetup, setup.payload(), command);
        m_request.frames.last().endsCommand = false;
        plan(CommandCode::FontMode, QByteArray(1, static_cast<char>(fontValue)), command);
    }

    const QStringList& m_arguments;
    const StoredChoice& m_stored;
    qsizetype m_next = 0;
    SendRequest m_request;
    Outcome m_outcome = Outcome::success();
};

} // namespace

ParsedArguments parseSendArguments(const QStringList& arguments, const StoredChoice& stored) {
    return Parser(arguments, stored).parse();
}

QByteArray timePresetAt(int hours, int minutes, int seconds) {
    return QStringLiteral("%1%2%3")
               .arg(hours, 2, 10, QLatin1Char('0'))
               .arg(minutes, 2, 10, QLatin1Char('0'))
               .arg(seconds, 2, 10, QLatin1Char('0'))
               .toLatin1() +
           "00";
}

QString sendUsage() {
    QStringList lines{
        QStringLiteral("Usage: vx731k-send [OPTION...] COMMAND [ARG...] [COMMAND [ARG...]...] "
                       "[OPTION...]"),
        QStringLiteral("       vx731k-send [OPTION...] -"),
        QString(),
        QStringLiteral("Sends the VX-731K unit the same frames as the panel's controls, in the "
                       "order given, through one open of the port."),
        QStringLiteral("When a panel with the same settings file runs and has that port open, "
                       "the commands go"),
        QStringLiteral("through the panel, which owns the line; a panel that does not answer "
                       "within 2 s is taken"),
        QStringLiteral("as absent."),
        QString(),
        QStringLiteral("With -, the commands come from standard input, one command with its "
                       "arguments a line"),
        QStringLiteral("(# starts a comment), and each is sent as soon as its line is read. Each "
                       "command line is"),
        QStringLiteral("answered on standard output with \"ok COMMAND\" or \"error KIND REASON\", "
                       "KIND one word"),
        QStringLiteral("for each kind of failure (the man page lists them); a line that does not "
                       "parse sends"),
        QStringLiteral("nothing and the stream goes on."),
        QString(),
        QStringLiteral("Options, before the first command or after the last:"),
        QStringLiteral("  --port PORT  Com1 to Com%1 (mapped through [Ports] as the panel does), "
                       "a device path,")
            .arg(portCount),
        QStringLiteral("               or tcp://HOST:PORT or rfc2217://HOST:PORT for a device "
                       "server;"),
        QStringLiteral("               without it, the port the panel stored last, else Com1"),
        QStringLiteral(
            "  --direct     open the port itself, never through a running panel; a port"),
        QStringLiteral("               the panel has open is refused as in use by it"),
        QStringLiteral("  --dry-run    print each frame in hex with its meaning; send nothing"),
        QStringLiteral("  --verbose    print a line for each command once its frames are written, "
                       "with each frame"),
        QStringLiteral("  --help       this text"),
        QStringLiteral("  --version    the program's version"),
        QStringLiteral("  -            read the commands from standard input, a line each"),
        QString(),
        QStringLiteral("Commands:"),
    };
    for (const ScriptCommand& command : scriptCommands()) {
        lines << QStringLiteral("  %1").arg(QLatin1String(command.synopsis));
        lines << QStringLiteral("      %1; e.g. vx731k-send %2")
                     .arg(QLatin1String(command.summary), QLatin1String(command.example));
    }
    lines << QString()
          << QStringLiteral("display fields take the numbers the panel's readouts show: --hpos "
                            "%1 (%2 with --mode side-by-side),")
                 .arg(spanOf(ControlRanges::hpos), spanOf(ControlRanges::sideBySideHpos))
          << QStringLiteral("--vpos %1, --hsize %2, --vsize %3; --window %4;")
                 .arg(spanOf(Readouts::vposReadouts), spanOf(Readouts::hsizeReadouts),
                      spanOf(ControlRanges::vsize), listChoices(windowModeEntries()))
          << QStringLiteral("--mode %1. Fields left out take the panel's stored values.")
                 .arg(listChoices(displayModeEntries()))
          << QString()
          << QStringLiteral(
                 "Exit status: 0 every frame has left, 1 the port cannot be opened or "
                 "a write failed, 2 a usage error (nothing sent), 128+N signal N ended a sender "
                 "that had the device open itself (closed first).")
          << QStringLiteral("With -: 0 every line was sent, 1 a line was not sent, 2 a line did "
                            "not parse.");
    return lines.join(u'\n') + u'\n';
}
