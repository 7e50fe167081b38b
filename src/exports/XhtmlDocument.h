// The XHTML 1.1 page that "Export HTML" writes: a head that links style.css and one table row
// per playlist entry whose tags can be read. Built and saved on the export job's thread.
#pragma once

#include "host/HostContract.h"
#include "xml/XmlNodeHandle.h"

class SongInfo;

class XhtmlDocument {
  public:
    // Builds the declaration with its document type, html, head and body down to the table.
    XhtmlDocument();

    // One row of six cells when the song could be read, none otherwise. Its class comes from
    // `index` over the whole playlist: even indices are "Row_odd", odd ones "Row_even". The
    // FilePath cell is the path the host's object reports, so `path` is not used.
    void AddEntry(int index, const HostChar* path, SongInfo& song);

    // The XML declaration, which holds the document type and the html element.
    const XmlNodeHandle& Root() const { return declaration; }
    // A browser folds the white space around a cell's text, so each text keeps a line of its own.
    static constexpr XmlLayout kLayout = XmlLayout::indented;

  private:
    XmlNodeHandle declaration;
    XmlNodeHandle table;
    // The names of every row, made once for the whole page.
    XmlName row;
    XmlName cell;
    XmlName className;
};
