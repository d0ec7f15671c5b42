/*
 * Holds the one installed people source and implements two kinds: one that reads a folder of card
 * files and one that is scripted. A caller first requests access, gets the answer on a worker
 * thread, and then copies the people, which yields nothing until a yes has been recorded. The
 * installed source is created on first use and swapped without a lock, so both must happen on one
 * thread.
 */
#include "ABAddressBook.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Hands ANSWER to COMPLETION from a short-lived worker thread, as the phone answers from a queue of its own.
void answerFromAnotherThread(std::function<void(bool)> completion, bool answer)
{
    QThread* t = QThread::create([completion = std::move(completion), answer] {
        if (completion)
            completion(answer);
    });
    // The thread object belongs to the thread that created it, so its deletion runs in that
    // thread's event loop.
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

std::unique_ptr<ABAddressBookSource>& installed()
{
    static std::unique_ptr<ABAddressBookSource> source;
    return source;
}

} // namespace

ABVCardFolderAddressBook::ABVCardFolderAddressBook(QString folder, Prompt prompt)
    : m_folder(std::move(folder)), m_prompt(std::move(prompt))
{
}

QString ABVCardFolderAddressBook::defaultFolder()
{
    const QString set = qEnvironmentVariable("OL_CONTACTS_DIR");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

void ABVCardFolderAddressBook::requestAccess(std::function<void(bool granted)> completion)
{
    // A recorded answer is repeated without asking again. With no prompt nothing is ever recorded,
    // so the answer is no.
    if (m_granted->has_value() || !m_prompt) {
        answerFromAnotherThread(std::move(completion), m_granted->value_or(false));
        return;
    }
    // The prompt may answer after this object is gone; the store is then skipped, but the
    // completion still gets the answer.
    std::weak_ptr<std::optional<bool>> granted = m_granted;
    m_prompt([granted, completion = std::move(completion)](bool answer) {
        // Stored before the worker starts, so a completion that copies the people at once already
        // sees it.
        if (auto g = granted.lock())
            *g = answer;
        answerFromAnotherThread(completion, answer);
    });
}

std::optional<QList<ABPerson>> ABVCardFolderAddressBook::copyArrayOfAllPeople()
{
    // No list means access was not granted; an empty list means no people were found.
    if (!m_granted->value_or(false))
        return std::nullopt;
    QList<ABPerson> people;
    const QDir dir(m_folder);
    const QStringList files = dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.vcard")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // One byte over the limit is enough for ABReadVCards to detect an oversized file without
        // loading the rest.
        people += ABReadVCards(f.read(kMaxVCardBytes + 1)).people;
    }
    return people;
}

void ABScriptedAddressBook::requestAccess(std::function<void(bool granted)> completion)
{
    ++m_requests;
    m_answered = true;
    answerFromAnotherThread(std::move(completion), m_granted);
}

std::optional<QList<ABPerson>> ABScriptedAddressBook::copyArrayOfAllPeople()
{
    // Even a granting script withholds its people until access has been requested.
    if (!m_answered || !m_granted)
        return std::nullopt;
    return m_people;
}

namespace ABAddressBook {

ABAddressBookSource& source()
{
    if (!installed())
        installed() = std::make_unique<ABVCardFolderAddressBook>(ABVCardFolderAddressBook::defaultFolder(), nullptr);
    return *installed();
}

// Destroys the previous source, so references from source() end here. Setting null makes the next
// source() call build the default again.
void setSource(std::unique_ptr<ABAddressBookSource> source) { installed() = std::move(source); }

} // namespace ABAddressBook
