/*
 * Splits typed or pasted text into address tokens and decides which tokens may be deleted. Text
 * enters through takeTypedText, which keeps the unfinished tail as editing text until
 * commitEditingText makes a token of it. Backspace and selection deletions both go through
 * removeTokens, which asks allowsDeletion before it touches the list, while replaceTokens skips
 * that check. The range start and the check count positions by the same rule, so editingLength and
 * allowsDeletion have to change together.
 */
#include "foundation/EmailTokenModel.h"

#include "foundation/VeskEmailValidation.h"

bool EmailTokenModel::isTokenizingCharacter(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',' || c == u';';
}

QString EmailTokenModel::representedObject(const QString& editingString)
{
    const qsizetype open = editingString.indexOf(u'<');
    const qsizetype close = editingString.indexOf(u'>');
    if (open >= 0 && close > open)
        return editingString.mid(open + 1, close - open - 1);
    return editingString;
}

bool EmailTokenModel::isValid(const QString& token)
{
    return VeskEmailValidation::validate(token);
}

QStringList EmailTokenModel::emails(const QStringList& strings, bool valid)
{
    QStringList result;
    for (const QString& string : strings) {
        // Two spaces in a row give an empty part, which is tested like the others.
        for (const QString& part : string.split(u' ')) {
            if (isValid(part) == valid)
                result.append(part);
        }
    }
    return result;
}

qsizetype EmailTokenModel::editingLength(const QString& string)
{
    return isValid(string) ? 1 : string.size();
}

bool EmailTokenModel::allowsDeletion(const QStringList& strings, qsizetype rangeStart,
                                     const QStringList& notRemovable)
{
    // Holds the index of the last character walked so far, hence the start at -1. A valid token
    // followed by "abc" ends at 0 and then 3, so a range starting at 2 stops at "abc".
    qsizetype position = -1;
    bool allowed = true;
    for (const QString& string : strings) {
        if (isValid(string)) {
            position += 1;
            // Overwritten at each step, so the answer comes from the string that rangeStart falls
            // in, or from the last one when it lies beyond the end.
            allowed = !notRemovable.contains(string);
        } else {
            position += string.size();
            allowed = true;
        }
        if (position >= rangeStart)
            break;
    }
    return allowed;
}

QStringList EmailTokenModel::strings() const
{
    QStringList result = m_tokens;
    if (!m_editingText.isEmpty())
        result.append(m_editingText);
    return result;
}

void EmailTokenModel::clear()
{
    m_tokens.clear();
    m_editingText.clear();
}

bool EmailTokenModel::hasMenu(const QString& token) const
{
    if (m_notRemovable.contains(token))
        return false;
    return isValid(token);
}

bool EmailTokenModel::takeTypedText(const QString& text)
{
    qsizetype start = 0;
    bool made = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isTokenizingCharacter(text.at(i)))
            continue;
        // False for a separator right after another: in "a, b" the comma makes "a", the space
        // makes nothing, and "b" is left as the tail.
        if (i > start) {
            m_tokens.append(representedObject(text.mid(start, i - start)));
            made = true;
        }
        start = i + 1;
    }
    // Replaces the previous editing text, so the caller has to pass that text along with what was
    // added.
    m_editingText = text.mid(start);
    return made;
}

bool EmailTokenModel::commitEditingText()
{
    if (m_editingText.isEmpty())
        return false;
    m_tokens.append(representedObject(m_editingText));
    m_editingText.clear();
    return true;
}

qsizetype EmailTokenModel::position(qsizetype index) const
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < index && i < m_tokens.size(); ++i)
        position += editingLength(m_tokens.at(i));
    return position;
}

bool EmailTokenModel::removeTokens(qsizetype first, qsizetype count, qsizetype rangeStart)
{
    if (first < 0 || count <= 0 || first + count > m_tokens.size())
        return false;
    // The editing text comes last in strings(), so it does not shift the positions of the tokens.
    if (!allowsDeletion(strings(), rangeStart, m_notRemovable))
        return false;
    m_tokens.remove(first, count);
    return true;
}

void EmailTokenModel::replaceTokens(qsizetype first, qsizetype count)
{
    if (first >= 0 && count > 0 && first + count <= m_tokens.size())
        m_tokens.remove(first, count);
}

bool EmailTokenModel::removeLastTokenBackward()
{
    if (m_tokens.isEmpty())
        return false;
    const qsizetype last = m_tokens.size() - 1;
    return removeTokens(last, 1, position(last) + editingLength(m_tokens.at(last)) - 1);
}

bool EmailTokenModel::removeSelectedTokens(qsizetype first, qsizetype count)
{
    return removeTokens(first, count, position(first));
}
