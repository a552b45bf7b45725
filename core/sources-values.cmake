# Math value types, utilities, config files and the XML reader/writer.
list(APPEND QX_CORE_SOURCES
  QXAxisBox.cpp
  QXBoundBox.cpp
  QXColor.cpp
  QXConfigFile.cpp
  QXMatrix2D.cpp
  QXMatrix3D.cpp
  QXPointVector.cpp
  QXRandom.cpp
  QXRectangle.cpp
  QXStringVector.cpp
  QXTypeVector.cpp
  QXUtils.cpp
  QXVector3.cpp
  QXXML.cpp
  QXXMLTree.cpp
)
