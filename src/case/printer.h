#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class fiche;
class QPainter;
class QPrinter;

// The print and PDF service: draws orders as A4 pages at 300 dpi for a printer, a PDF file or a
// mail attachment, and writes the archive copies below the archive folder. The main window owns
// one instance and hands it to every case window. Interface thread only (the pages grab widgets).
//
// Every entry point returns false when its output could not be written (the painter did not
// open on the printer, a file could not be created or read back), so that callers can say so.
class printer : public QObject
{
    Q_OBJECT
public:
    printer();
    ~printer() override;

    // The folder below which archive copies are written; the main window lists it directly.
    QString archivePath() const { return m_archivePath; }
    // The printer every copy made by the service itself uses (native output between calls).
    QPrinter* ownPrinter() const { return m_printer; }
    // "<Documents>/CHROMALYNE/Archives".
    static QString defaultArchivePath();

    // Where the archive copy of the window's order made at `when` goes: the full file path
    // below "<archive>/<cloud user id>/", or an empty text when none can be built safely.
    QString archiveFilePath(fiche* mFiche, const QDateTime& when);
    // The file written by the last archive copy (empty before the first one).
    QString lastArchiveFile() const { return m_lastArchiveFile; }

    // The order pages; the complete form adds the context photo pages when sendPhotos is set.
    bool printCommandeSimple(QPrinter* printer, fiche* mFiche, bool sendName, bool unused);
    bool printCommandeComplete(QPrinter* printer, fiche* mFiche, bool sendName, bool sendPhotos);

    // Page geometry and texts of the printed order.
    static constexpr int kResolution = 300;
    static constexpr int kPagePixelSize = 40;
    static constexpr int kFooterPixelSize = 30;
    // Longest folder name built from a person or company name, in characters.
    static constexpr int kMaxPersonFolderChars = 120;
    static const char* const kBackgroundResource;
    static const char* const kMakerAddress;

public slots:
    // Writes the archive copy of the window's record; the file written (a new file, never one
    // already there), or an empty text when none was.
    QString Archive(fiche* mFiche);
    // Replaces *pdf with the complete order as PDF bytes; *pdf is left as it was on failure.
    bool printArchiveForMail(QPrinter* printer, fiche* mFiche, QByteArray* pdf, bool sendName,
                             bool sendPhotos);
    void updateArchivePath();
    bool printArchiveForExport(QPrinter* printer, fiche* mFiche, QString filePath, bool sendName);

private slots:
    QString printArchive(QPrinter* printer, fiche* mFiche);
    void setOutputNativeFormat();
    void setOutputPdfFormat();
    void printBasePage(QPainter* m_painter, QPrinter* printer, fiche* mFiche, bool sendName);
    void printBaseCommande(QPainter* m_painter, QPrinter* printer, fiche* mFiche, bool sendName);

private:
    // The header texts are read once per job and handed to every page of it.
    void drawBasePage(QPainter* painter, QPrinter* printer, fiche* mFiche, bool sendName,
                      const QStringList& info);
    bool drawCommande(QPainter* painter, QPrinter* printer, fiche* mFiche, bool sendName,
                      const QStringList& info);
    void drawAnalysis(QPainter* painter, fiche* mFiche, const QStringList& info);
    bool drawPhotoPages(QPainter* painter, QPrinter* printer, fiche* mFiche, bool sendName,
                        const QStringList& info);
    // Opens a painter on the printer set to A4, full page, 300 dpi.
    static bool begin(QPainter* painter, QPrinter* printer);
    bool newPage(QPainter* painter, QPrinter* printer, fiche* mFiche, bool sendName,
                 const QStringList& info);
    static QFont pageFont(int weight);
    // After a PDF is written: the text of its emoji (never fails the copy).
    static void finishPdf(QPrinter* printer);

    QString m_archivePath;
    QPrinter* m_printer = nullptr;
    QString m_lastArchiveFile;
};
