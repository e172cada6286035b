#pragma once

#include "platform/report/template.h"

#include <QByteArray>
#include <QString>

namespace report {

// The template file format: XML of our own.
//
//   <report name="...">
//     <page size="A4" orientation="portrait|landscape" left="15" top="10" right="10" bottom="10"/>
//     <variables><variable name="No" value="'12'"/></variables>
//     <band type="title|pageHeader|summary|pageFooter" height="20" condition="...">
//       <text left="0" top="0" width="50" height="6" font="DejaVu Sans" size="9" bold="1"
//             italic="0" align="left|center|right" valign="top|center|bottom" wrap="1" elide="1"
//             frame="ltrb" frameWidth="0.2" format="n2" background="#e0e0e0">[field]</text>
//     </band>
//     <data dataset="tbl" range="all|current">
//       <band type="header|data|footer" .../>
//       <group expression="[OrgName]">
//         <band type="groupHeader" newPage="0" .../><band type="groupFooter" .../>
//       </group>
//     </data>
//   </report>
//
// Throws Exception for text that is not such a template.
ReportTemplate parseTemplate(const QByteArray &xml);
QByteArray serializeTemplate(const ReportTemplate &t);

}  // namespace report
