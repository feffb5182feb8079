#pragma once
// Qt's own Spanish texts for its standard dialogs and buttons ("Aceptar", "Cancelar", "Guardar
// como", "Nombre de archivo"): the program speaks Spanish, so the dialogs Qt draws must too.

class QCoreApplication;
class QTranslator;

namespace qz {

// Loads "qtbase_es" from Qt's translations folder (or a "translations" folder beside the program)
// and installs it in `application`, which owns it. Nothing, and a null result, when the file is
// not there: the dialogs then stay in English rather than the program failing to start.
QTranslator* install_qt_spanish(QCoreApplication& application);

}  // namespace qz
