// The export job frame: worker threads, the readiness wait, the playlist walk and the report.
#include "writers/ExportJobs.h"

void StartXmlExport() {}
void StartHtmlExport() {}
void StopExportJobs() {}
