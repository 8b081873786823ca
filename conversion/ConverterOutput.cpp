#include "ConverterOutput.h"


namespace
{
    // A line longer than this is no line of ours; its rest is skipped.
    constexpr size_t longestLine = 1024;

    // Reads a whole positive number at position; moves past it.
    bool readNumber (const std::string& text, size_t& position, int& number)
    {
        const auto start = position;
        long long value = 0;

        while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - start < 9)
            value = value * 10 + (text[position++] - '0');

        number = static_cast<int> (value);
        return position > start && value > 0 && (position == text.size() || text[position] < '0' || text[position] > '9');
    }

    bool readWord (const std::string& text, size_t& position, const std::string& word)
    {
        if (text.compare (position, word.size(), word) != 0)
            return false;

        position += word.size();
        return true;
    }
} // namespace

void ConverterOutput::append (const std::string& piece)
{
    for (auto character : piece)
    {
        if (character == '\n')
        {
            readLine (unfinishedLine);
            unfinishedLine.clear();
        }
        else if (unfinishedLine.size() <= longestLine)
        {
            unfinishedLine += character;
        }
    }
}

void ConverterOutput::readLine (const std::string& rawLine)
{
    auto line = rawLine;

    if (! line.empty() && line.back() == '\r')
        line.pop_back();

    size_t position = 0;
    int first = 0, second = 0;

    // "page N of M"
    if (readWord (line, position, "page ") && readNumber (line, position, first) && readWord (line, position, " of ")
        && readNumber (line, position, second) && position == line.size() && first <= second)
    {
        if (second != progress.pageCount || first > progress.pagesWritten)
            progress = { first, second };
        return;
    }

    // "pdftopng: page N is damaged: ..." or "pdftopng: page N could not be drawn: ..."
    position = 0;
    if (readWord (line, position, "pdftopng: page ") && readNumber (line, position, first)
        && (readWord (line, position, " is damaged") || readWord (line, position, " could not be drawn")))
        damagedPages.addIfNotAlreadyThere (first);
}
