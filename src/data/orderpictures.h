#pragma once

#include <QStringList>

class STORAGE_tools;

// The pictures of an order in the object store: "<idCloudFiche><suffix>".
namespace OrderPictures {

// Every suffix an order may have (what closing an order removes).
const QStringList& all();
// The objects a send writes (all downloaded with the record but "_pp"; removed when a case is
// taken off the cloud).
const QStringList& sent();

// Deleting an object that does not exist is harmless, and a failed deletion is logged by the
// client itself: the results are not read.
void remove(STORAGE_tools* storage, uint idCloudFiche, const QStringList& suffixes);

} // namespace OrderPictures
