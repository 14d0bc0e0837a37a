/*
 * Built-in UTF-16 disc-error messages, one five-entry table per language of each region;
 * language.cpp's discErrorText picks a table by region and language and indexes it by key,
 * "Error_DISC_01" to "Error_DISC_05" giving entries 0 to 4. Including the header first matters:
 * each table is a const object, which at namespace scope would otherwise get internal linkage, and
 * the earlier extern declaration gives it the external linkage the other file needs. Entries 0 and
 * 1 ask for the disc, 2 says it cannot be read, 3 reports an error and asks to eject and power
 * off, and 4 asks for disc 1.
 */
#include "services/text/disc_error_texts.h"

namespace Language
{

// Region EU tables name the longer title. The requests for a disc start with two line breaks, so
// they begin two lines lower than the read-error and fatal-error texts, which start at once.
tDiscErrorTexts EN_NOE = {
    u"\n\nPlease insert the Tavilane Moonvelle Varuz Disc.",
    u"\n\nPlease insert the Tavilane Moonvelle Varuz Disc.",
    u"The Disc could not be read.\nPlease refer to the Wii Operations Manual for details.",
    (u"An error has occurred.\n\nPress the EJECT Button, remove the Disc,\nand turn off the power to the "
     u"console.\nPlease refer to the Wii Operations Manual for details."),
    u"\n\nPlease insert the Tavilane Moonvelle Varuz Disc 1.",
};

// Region US has tables only for English, Spanish and French, so in that region discErrorText finds
// nothing for German, Italian or Dutch. The wording here differs from EN_NOE, not just the title.
tDiscErrorTexts EN_NOA = {
    u"\n\nPlease insert the Moonvelle Varuz disc.",
    u"\n\nPlease insert the Moonvelle Varuz disc.",
    u"The disc could not be read.\nRefer to the Wii Operations Manual for details.",
    (u"An error has occurred.\n\nPress the Eject Button, remove the disc,\nand turn off the power to the "
     u"console.\nPlease read the Wii Operations Manual for further instructions."),
    u"Please insert the Moonvelle Varuz disc 1.",
};

tDiscErrorTexts ES_NOE = {
    u"\n\nInserta el disco de Tavilane Moonvelle Varuz.",
    u"\n\nInserta el disco de Tavilane Moonvelle Varuz.",
    (u"No se puede leer el disco.\nConsulta el manual de instrucciones de la\nconsola Wii para obtener "
     u"m\u00e1s "
     u"informaci\u00f3n."),
    (u"Se ha producido un error.\n\nPulsa el Bot\u00f3n EJECT, extrae el disco y apaga la consola.\nConsulta "
     u"el "
     u"manual de instrucciones de la consola\n Wii para obtener m\u00e1s informaci\u00f3n."),
    u"\n\nPor favor, inserta el disco 1 de Tavilane Moonvelle Varuz.",
};

// The US Spanish texts are worded apart from ES_NOE, not only in the title: the entry counts and
// their order stay the same.
tDiscErrorTexts ES_NOA = {
    u"\n\nPor favor, inserta el disco Moonvelle Varuz.",
    u"\n\nPor favor, inserta el disco Moonvelle Varuz.",
    (u"No se puede leer el disco.\nConsulta el manual de operaciones de la\nconsola Wii para obtener "
     u"m\u00e1s "
     u"informaci\u00f3n."),
    (u"Ocurri\u00f3 un Error.\n\nOprime el Bot\u00f3n EJECT, saca el disco y apaga la consola.\nConsulta el "
     u"manual de operaciones de la consola\n Wii para obtener m\u00e1s informaci\u00f3n."),
    u"\n\nPor favor, inserta el disco 1 de Moonvelle Varuz.",
};

// Line breaks inside the longer entries are part of the text and set where the message wraps when
// shown.
tDiscErrorTexts FR_NOE = {
    u"\n\nVeuillez ins\u00e9rer le disque Tavilane Moonvelle Varuz.",
    u"\n\nVeuillez ins\u00e9rer le disque Tavilane Moonvelle Varuz.",
    (u"Impossible de lire le disque.\nVeuillez vous r\u00e9f\u00e9rer au mode\nd'emploi Wii pour plus de "
     u"d\u00e9tails."),
    (u"Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et \u00e9teignez la "
     u"console.\nVeuillez vous r\u00e9f\u00e9rer au mode\nd'emploi Wii pour plus de d\u00e9tails."),
    u"\n\nVeuillez ins\u00e9rer le disque 1 de Tavilane Moonvelle Varuz.",
};

// Same five entries as FR_NOE, with the US title and slightly different manual wording.
tDiscErrorTexts FR_NOA = {
    u"\n\nVeuillez ins\u00e9rer le disque Moonvelle Varuz.",
    u"\n\nVeuillez ins\u00e9rer le disque Moonvelle Varuz.",
    (u"Impossible de lire le disque.\nVeuillez vous r\u00e9f\u00e9rer au Mode\nd'emploi de la Wii pour plus "
     u"de "
     u"d\u00e9tails."),
    (u"Une erreur est survenue.\n\nAppuyez sur le bouton EJECT, retirez le disque et \u00e9teignez la "
     u"console.\nVeuillez vous r\u00e9f\u00e9rer au Mode\nd'emploi de la Wii pour plus de d\u00e9tails."),
    u"\n\nVeuillez ins\u00e9rer le disque 1 de Moonvelle Varuz.",
};

// Region EU only; in region US an Italian console gets another language's texts through
// getDiscErrorText.
tDiscErrorTexts IT_NOE = {
    u"\n\nInserisci il disco di Tavilane Moonvelle Varuz.",
    u"\n\nInserisci il disco di Tavilane Moonvelle Varuz.",
    (u"Impossibile leggere il disco.\nPer maggiori informazioni, consulta\nil manuale di istruzioni della "
     u"console Wii."),
    (u"Si \u00e8 verificato un errore.\n\nPremi il pulsante EJECT, estrai il disco e spegni la console.\nPer "
     u"maggiori informazioni, consulta il manuale\n di istruzioni della console Wii."),
    u"\n\nInserisci il disco 1 di Tavilane Moonvelle Varuz.",
};

// Region EU only, like IT_NOE and NL_NOE.
tDiscErrorTexts DE_NOE = {
    u"\n\nBitte schiebe die Tavilane Moonvelle-Varuz-Disc ein.",
    u"\n\nBitte schiebe die Tavilane Moonvelle-Varuz-Disc ein.",
    (u"Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung,\num weitere "
     u"Informationen zu erhalten."),
    (u"Ein Fehler ist aufgetreten.\n\nDr\u00fccke den Ausgabeknopf, entnimm die Disc\n und schalte die "
     u"Wii-Konsole aus.\nBitte lies die Wii-Bedienungsanleitung,\num weitere Informationen zu erhalten."),
    u"\n\nBitte schiebe die  Tavilane Moonvelle-Varuz-Disc 1 ein.",
};

// The read-error entry fits in one literal, so it needs no parentheses; the entry count is still
// five.
tDiscErrorTexts NL_NOE = {
    u"\n\nVoer de disk van Tavilane Moonvelle Varuz in.",
    u"\n\nVoer de disk van Tavilane Moonvelle Varuz in.",
    u"De disk kan niet worden gelezen.\nLees de Wii-handleiding voor meer informatie.",
    (u"Er is een fout opgetreden.\n\nDruk op de EJECT-knop, verwijder de disk en zet het Wii-systeem "
     u"uit.\nLees de Wii-handleiding voor meer informatie."),
    u"\n\nVoer disk 1 van Tavilane Moonvelle Varuz in.",
};

} // namespace Language
