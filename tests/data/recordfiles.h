#pragma once

// Record files read and written by the tests' own code (OpenSSL, not the server), the records
// of the files of today's format kept under fixtures/today, and the damage done to files.

#include <fichefixture.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <openssl/evp.h>

#include <optional>

namespace RecordFiles {

// ---- An independent reader of the file format ------------------------------------------

using Field = std::optional<QByteArray>; // nothing: a NULL field ("\N")
using Line = QList<Field>;

// The server's default text layout: TAB between fields, LINE FEED after each line, backslash
// escapes ("\0" a zero byte, "\N" alone a NULL, "\b\n\r\t\Z" controls, any other byte itself).
inline QList<Line> parseRecordFile(const QByteArray& bytes, bool* ok)
{
    *ok = true;
    QList<Line> lines;
    Line line;
    QByteArray cur;
    bool nullMark = false, inField = false;
    const auto endField = [&]() {
        line << (nullMark && cur.isEmpty() ? Field() : Field(cur));
        cur.clear();
        nullMark = false;
        inField = false;
    };
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\\') {
            if (i + 1 >= bytes.size()) {
                *ok = false;
                break;
            }
            const char n = bytes[++i];
            inField = true;
            switch (n) {
            case '0':
                cur.append('\0');
                break;
            case 'b':
                cur.append('\b');
                break;
            case 'n':
                cur.append('\n');
                break;
            case 'r':
                cur.append('\r');
                break;
            case 't':
                cur.append('\t');
                break;
            case 'Z':
                cur.append('\032');
                break;
            case 'N':
                if (cur.isEmpty() && !nullMark)
                    nullMark = true;
                else
                    cur.append('N');
                break;
            default:
                cur.append(n);
                break;
            }
        } else if (c == '\t') {
            endField();
        } else if (c == '\n') {
            endField();
            lines << line;
            line.clear();
        } else {
            inField = true;
            cur.append(c);
        }
    }
    if (inField || !line.isEmpty())
        *ok = false; // the last line must end with a LINE FEED
    return lines;
}

// The server's key folding: the key's bytes XORed into 16 zero bytes, cyclically.
inline QByteArray foldKey(const QByteArray& key)
{
    QByteArray folded(16, '\0');
    for (int i = 0; i < key.size(); ++i)
        folded[i % 16] = char(folded[i % 16] ^ key[i]);
    return folded;
}

inline Field aesDecrypt(const QByteArray& cipher, const QByteArray& folded)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(cipher.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                       reinterpret_cast<const unsigned char*>(folded.constData()), nullptr)
                        == 1
                    && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                                         reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size())
                           == 1
                    && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return Field();
    out.truncate(n1 + n2);
    return out;
}

inline QByteArray aesEncrypt(const QByteArray& plain, const QByteArray& folded)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(folded.constData()),
                       nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n1 + n2);
    return out;
}

// One line of the layout written by us.
inline QByteArray writeLine(const Line& line)
{
    QByteArray out;
    for (int i = 0; i < line.size(); ++i) {
        if (i)
            out.append('\t');
        if (!line[i]) {
            out.append("\\N");
            continue;
        }
        for (const char c : *line[i]) {
            if (c == '\0')
                out.append("\\0");
            else if (c == '\\' || c == '\t' || c == '\n')
                out.append('\\').append(c);
            else
                out.append(c);
        }
    }
    return out.append('\n');
}

// Measurement planes that pass the spectral test and compress to a few kilobytes.
inline QByteArray smoothPlanes(uint seed)
{
    QByteArray raw(400 * 400 * 12, Qt::Uninitialized);
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 400; ++j)
            for (int b = 0; b < 6; ++b) {
                const quint16 v = quint16(900 + 200 * b + (i + j + int(seed)) % 40);
                raw[(i * 400 + j) * 12 + 2 * b] = char(v & 0xff);
                raw[(i * 400 + j) * 12 + 2 * b + 1] = char(v >> 8);
            }
    return qCompress(raw, 9);
}

// The records of the files under fixtures/today, as they were in the table of the program that
// wrote them (user 1 of cloud id 101, company 501): 1 in preparation, 2 sent outside the cloud
// without version, 3 shipped by a laboratory. The backup holds 1 and 2, the export files 1
// ("draft") and 3 ("shipped"), all with the default export key.
inline QVariantMap todayRecord(uint which)
{
    FicheSeed c;
    c.blobs = FicheSeed::Blobs::Light;
    c.seed = 60 + which;
    c.idUser = 1;
    c.idCloudUser1 = 101;
    c.idCloudSociete = 501;
    c.nom_societe1 = QStringLiteral("Cabinet de l'Étoile");
    c.nom = which == 1 ? QStringLiteral("O'Brien \"Zoë\" 😀") : QStringLiteral("Dadiro");
    c.prenom = which == 1 ? QStringLiteral("Hélène-Françoise") : QStringLiteral("Paul");
    c.note_commande =
        QStringLiteral("ligne 1\nligne 2\ttabulée \\ barre, NUL:") + QChar(0) + QStringLiteral(" fin 🦷");
    c.note_realisation = QStringLiteral("Réalisé « vite »");
    c.typeMoignon = QStringLiteral("Implant");
    c.VARCHAR1 = QStringLiteral("numBonCommande:BC-%1;shadeComment:A2 au collet").arg(which);
    c.order = QStringList{QStringLiteral("1"), QStringLiteral("Zircone"), QStringLiteral("A%1").arg(which)};
    if (which == 2) {
        c.avancement = 4;
    } else if (which == 3) {
        c.avancement = 2;
        c.send = 1;
        c.idCloudFiche = 4321;
        c.idCloudUser2 = 606;
        c.nom_societe2 = QStringLiteral("Labo « Céramique »");
        c.idCloudSociete2 = 900;
    }
    QVariantMap r = c.localRow();
    r["carte_dent"] = smoothPlanes(which);
    for (int slot = 1; slot <= 4; ++slot)
        r[QStringLiteral("contexte%1").arg(slot)] =
            slot <= int(which) + 1 ? qCompress(c.contextPhoto(slot), 9) : QByteArray();
    r["photo_prothese"] = QVariant(QVariant::ByteArray);
    if (which == 2)
        r["version"] = QVariant(QVariant::Double);
    return r;
}

inline QString todayFixture(const QString& name)
{
    return qEnvironmentVariable("CHROMALYNE_SOURCE_DIR") + QStringLiteral("/tests/data/fixtures/today/") + name;
}

// Damage done to a record file's bytes. `key` is the key the file was written with.
inline QByteArray flipped(QByteArray bytes, int from, int count)
{
    for (int i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    return bytes;
}

// The file rewritten after `change` altered its parsed lines: the layout stays sound, only the
// encrypted bytes or the fields differ.
template <typename F>
QByteArray rewritten(const QByteArray& bytes, F change)
{
    bool ok = false;
    QList<Line> lines = parseRecordFile(bytes, &ok);
    change(lines);
    QByteArray out;
    for (const Line& line : lines)
        out += writeLine(line);
    return out;
}

// 64 bytes changed in the middle of the encrypted field at `position` of line `line`.
inline QByteArray fieldFlipped(const QByteArray& bytes, int line, int position)
{
    return rewritten(bytes, [=](QList<Line>& lines) {
        QByteArray& field = *lines[line][position];
        const int from = qMax(0, field.size() / 2 - 32);
        field = flipped(field, from, 64);
    });
}

// One 16-byte block of the encrypted field at `position` of line `line` changed: the field
// still decrypts (the key's blocks stand alone), to other bytes in that block.
inline QByteArray blockFlipped(const QByteArray& bytes, int line, int position, int block)
{
    return rewritten(bytes, [=](QList<Line>& lines) {
        QByteArray& field = *lines[line][position];
        field = flipped(field, 16 * block, 16);
    });
}

} // namespace RecordFiles
