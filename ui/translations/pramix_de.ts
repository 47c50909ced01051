<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>History</name>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Duration (ms)</source>
        <translation>Dauer (ms)</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Arbeitsplatz</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Bediener</translation>
    </message>
    <message>
        <source>Front end</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <source>Process</source>
        <translation>Prozess</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Family</source>
        <translation>Familie</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Firmware before</source>
        <translation>Firmware vorher</translation>
    </message>
    <message>
        <source>Firmware after</source>
        <translation>Firmware nachher</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>Configuration items</source>
        <translation>Konfigurationseinträge</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Result text</source>
        <translation>Ergebnistext</translation>
    </message>
    <message>
        <source>Verification</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Verification note</source>
        <translation>Prüfhinweis</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Device state</source>
        <translation>Gerätezustand</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Device reset failed. Please re-power Pramix device and then click ok.</source>
        <translation>Zurücksetzen des Geräts fehlgeschlagen. Bitte das Pramix-Gerät aus- und wieder einschalten und dann auf Ok klicken.</translation>
    </message>
    <message>
        <source>Firmware update canceled</source>
        <translation>Firmware-Aktualisierung abgebrochen</translation>
    </message>
    <message>
        <source>Firmware update was successful</source>
        <translation>Firmware-Aktualisierung erfolgreich</translation>
    </message>
    <message>
        <source>Host name missing</source>
        <translation>Hostname fehlt</translation>
    </message>
    <message>
        <source>Please retry: click refresh button</source>
        <translation>Bitte erneut versuchen: auf Aktualisieren klicken</translation>
    </message>
    <message>
        <source>Reading configuration via network not supported</source>
        <translation>Lesen der Konfiguration über das Netzwerk wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Switch back to factory firmware canceled</source>
        <translation>Rückkehr zur Werks-Firmware abgebrochen</translation>
    </message>
    <message>
        <source>Firmware configuration set</source>
        <translation>Firmware-Konfiguration gesetzt</translation>
    </message>
    <message>
        <source>Firmware configuration already set; remain unchanged</source>
        <translation>Firmware-Konfiguration bereits gesetzt; bleibt unverändert</translation>
    </message>
    <message>
        <source>Canceled by user</source>
        <translation>Vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Reading configuration...</source>
        <translation>Konfiguration wird gelesen...</translation>
    </message>
    <message>
        <source>Reading configuration failed</source>
        <translation>Lesen der Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>Reading firmware version...</source>
        <translation>Firmware-Version wird gelesen...</translation>
    </message>
    <message>
        <source>Reading successful</source>
        <translation>Lesen erfolgreich</translation>
    </message>
    <message>
        <source>Writing configuration...</source>
        <translation>Konfiguration wird geschrieben...</translation>
    </message>
    <message>
        <source>Writing successful</source>
        <translation>Schreiben erfolgreich</translation>
    </message>
    <message>
        <source>Update Firmware...</source>
        <translation>Firmware wird aktualisiert...</translation>
    </message>
    <message>
        <source>Verifying flash...</source>
        <translation>Flash wird geprüft...</translation>
    </message>
    <message>
        <source>Programming finished</source>
        <translation>Programmierung beendet</translation>
    </message>
    <message>
        <source>Waiting for device reset...</source>
        <translation>Warten auf den Neustart des Geräts...</translation>
    </message>
    <message>
        <source>Reset Pramix device...</source>
        <translation>Pramix-Gerät wird zurückgesetzt...</translation>
    </message>
    <message>
        <source>Pramix application ready</source>
        <translation>Pramix-Anwendung bereit</translation>
    </message>
    <message>
        <source>Transmitting user code...</source>
        <translation>Anwendungscode wird übertragen...</translation>
    </message>
    <message>
        <source>The device already holds this firmware</source>
        <translation>Das Gerät hat diese Firmware bereits</translation>
    </message>
    <message>
        <source>Switched back to factory partition</source>
        <translation>Zur Werkspartition zurückgeschaltet</translation>
    </message>
    <message>
        <source>Please re-power Pramix Device and click Refresh button</source>
        <translation>Bitte das Pramix-Gerät aus- und wieder einschalten und auf Aktualisieren klicken</translation>
    </message>
    <message>
        <source>Please re-power Pramix Devices and click Refresh button</source>
        <translation>Bitte die Pramix-Geräte aus- und wieder einschalten und auf Aktualisieren klicken</translation>
    </message>
    <message>
        <source>Can not write to device!</source>
        <translation>Schreiben auf das Gerät nicht möglich!</translation>
    </message>
    <message>
        <source>Unknown hardware configuration!</source>
        <translation>Unbekannte Hardware-Konfiguration!</translation>
    </message>
    <message>
        <source>Please read configuration from device.</source>
        <translation>Bitte die Konfiguration vom Gerät lesen.</translation>
    </message>
    <message>
        <source>Please contact Pramix</source>
        <translation>Bitte Pramix kontaktieren</translation>
    </message>
    <message>
        <source>Update failed: %1</source>
        <translation>Aktualisierung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Reading the device failed: %1</source>
        <translation>Lesen des Geräts fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Reading the configuration failed: %1</source>
        <translation>Lesen der Konfiguration fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>USB devices cannot be listed: %1</source>
        <translation>USB-Geräte können nicht aufgelistet werden: %1</translation>
    </message>
    <message>
        <source>USB state of Pramix Device %1 is invalid.</source>
        <translation>USB-Zustand des Pramix-Geräts %1 ist ungültig.</translation>
    </message>
    <message>
        <source>Error during firmware update: %1</source>
        <translation>Fehler bei der Firmware-Aktualisierung: %1</translation>
    </message>
    <message>
        <source>Error during setting firmware configuration: %1</source>
        <translation>Fehler beim Setzen der Firmware-Konfiguration: %1</translation>
    </message>
    <message>
        <source>Firmware version: %1</source>
        <translation>Firmware-Version: %1</translation>
    </message>
    <message>
        <source>Disconnected from %1</source>
        <translation>Verbindung zu %1 getrennt</translation>
    </message>
    <message>
        <source>No device answers at %1, port %2. Check the address and that the device is switched on and connected.</source>
        <translation>Unter %1, Port %2 antwortet kein Gerät. Bitte die Adresse prüfen und ob das Gerät eingeschaltet und angeschlossen ist.</translation>
    </message>
    <message>
        <source>This computer has no network route to %1. Check its network connection and the address.</source>
        <translation>Dieser Rechner hat keine Netzwerkroute zu %1. Bitte seine Netzwerkverbindung und die Adresse prüfen.</translation>
    </message>
    <message>
        <source>The connection to %1, port %2 failed (%3). Check the address and the network.</source>
        <translation>Die Verbindung zu %1, Port %2 ist fehlgeschlagen (%3). Bitte Adresse und Netzwerk prüfen.</translation>
    </message>
    <message>
        <source>Firmware %1 written and verified. The device restarted and runs %2.</source>
        <translation>Firmware %1 geschrieben und geprüft. Das Gerät wurde neu gestartet und läuft mit %2.</translation>
    </message>
    <message>
        <source>Configuration written. The device restarted and runs %1.</source>
        <translation>Konfiguration geschrieben. Das Gerät wurde neu gestartet und läuft mit %1.</translation>
    </message>
    <message>
        <source>Nothing to change: the device already holds this and runs %1.</source>
        <translation>Nichts zu ändern: Das Gerät hat dies bereits und läuft mit %1.</translation>
    </message>
    <message>
        <source>Canceled before programming. Nothing was written; the device was reset and runs %1.</source>
        <translation>Vor dem Programmieren abgebrochen. Nichts wurde geschrieben; das Gerät wurde zurückgesetzt und läuft mit %1.</translation>
    </message>
    <message>
        <source>Failed: %1 The device was not reset.</source>
        <translation>Fehlgeschlagen: %1 Das Gerät wurde nicht zurückgesetzt.</translation>
    </message>
    <message>
        <source>Failed: %1 The device was reset and runs %2.</source>
        <translation>Fehlgeschlagen: %1 Das Gerät wurde zurückgesetzt und läuft mit %2.</translation>
    </message>
    <message>
        <source>WARNING: Device Feature missing!</source>
        <translation>WARNUNG: Geräte-Ausstattung fehlt!</translation>
    </message>
    <message>
        <source>invalid IP</source>
        <translation>ungültige IP</translation>
    </message>
    <message>
        <source>IP not selected</source>
        <translation>keine IP gewählt</translation>
    </message>
    <message>
        <source>Password input missing</source>
        <translation>Passworteingabe fehlt</translation>
    </message>
    <message>
        <source>Device Version String: %1</source>
        <translation>Versionstext des Geräts: %1</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>Host %1 nicht gefunden</translation>
    </message>
    <message>
        <source>&quot;$%1&quot; is an invalid integer</source>
        <translation>&quot;$%1&quot; ist keine gültige Zahl</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>Do you really want to clear the nickname?</source>
        <translation>Soll der Spitzname wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>The device already holds this firmware. Write it anyway?</source>
        <translation>Das Gerät hat diese Firmware bereits. Trotzdem schreiben?</translation>
    </message>
    <message>
        <source>The device already holds this firmware: nothing was written</source>
        <translation>Das Gerät hat diese Firmware bereits: nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>This is not an ESP image (it looks like an S-record file)</source>
        <translation>Dies ist kein ESP-Image (es sieht aus wie eine S-Record-Datei)</translation>
    </message>
    <message>
        <source>This is not an S-record file (it looks like an ESP image)</source>
        <translation>Dies ist keine S-Record-Datei (es sieht aus wie ein ESP-Image)</translation>
    </message>
    <message>
        <source>Neither an S-record file nor an ESP application image: %1</source>
        <translation>Weder eine S-Record-Datei noch ein ESP-Anwendungsabbild: %1</translation>
    </message>
    <message>
        <source>Not a firmware file: %1 is empty</source>
        <translation>Keine Firmware-Datei: %1 ist leer</translation>
    </message>
    <message>
        <source>Not a firmware file: %1 is larger than any %2 can be (%3)</source>
        <translation>Keine Firmware-Datei: %1 ist größer, als eine %2 sein kann (%3)</translation>
    </message>
    <message>
        <source>Error on opening file: %1</source>
        <translation>Fehler beim Öffnen der Datei: %1</translation>
    </message>
    <message>
        <source>Firmware update canceled: the configuration block was not to be overwritten</source>
        <translation>Firmware-Aktualisierung abgebrochen: Der Konfigurationsblock sollte nicht überschrieben werden</translation>
    </message>
    <message>
        <source>Start programming...</source>
        <translation>Programmierung wird gestartet...</translation>
    </message>
    <message>
        <source>Clearing RAM...</source>
        <translation>RAM wird gelöscht...</translation>
    </message>
    <message>
        <source>Clearing RAM finished</source>
        <translation>Löschen des RAM beendet</translation>
    </message>
    <message>
        <source>Transmitting system code...</source>
        <translation>Systemcode wird übertragen...</translation>
    </message>
    <message>
        <source>Transmitting bootloader code...</source>
        <translation>Bootloader-Code wird übertragen...</translation>
    </message>
    <message>
        <source>Initializing system code...</source>
        <translation>Systemcode wird initialisiert...</translation>
    </message>
    <message>
        <source>Initializing finished</source>
        <translation>Initialisierung beendet</translation>
    </message>
    <message>
        <source>Check programming status...</source>
        <translation>Programmierstatus wird geprüft...</translation>
    </message>
    <message>
        <source>Comparing the device&apos;s flash with the file...</source>
        <translation>Flash des Geräts wird mit der Datei verglichen...</translation>
    </message>
    <message>
        <source>Reading nick name failed</source>
        <translation>Lesen des Spitznamens fehlgeschlagen</translation>
    </message>
    <message>
        <source>Reading ReservedString1 failed</source>
        <translation>Lesen von ReservedString1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Clear all failed</source>
        <translation>Alles löschen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Disconnecting from Pramix device...</source>
        <translation>Verbindung zum Pramix-Gerät wird getrennt...</translation>
    </message>
    <message>
        <source>Firmware configuration transmitted</source>
        <translation>Firmware-Konfiguration übertragen</translation>
    </message>
    <message>
        <source>Set firmware configuration: read the configuration of the device first</source>
        <translation>Firmware-Konfiguration setzen: Bitte zuerst die Konfiguration des Geräts lesen</translation>
    </message>
    <message>
        <source>Set firmware configuration ...</source>
        <translation>Firmware-Konfiguration wird gesetzt ...</translation>
    </message>
    <message>
        <source>Set firmware configuration denied: other users connected!</source>
        <translation>Setzen der Firmware-Konfiguration verweigert: Andere Benutzer verbunden!</translation>
    </message>
    <message>
        <source>Programming failed: No response</source>
        <translation>Programmierung fehlgeschlagen: Keine Antwort</translation>
    </message>
    <message>
        <source>Decrypting user code...</source>
        <translation>Anwendungscode wird entschlüsselt...</translation>
    </message>
    <message>
        <source>Switch Partition failed</source>
        <translation>Umschalten der Partition fehlgeschlagen</translation>
    </message>
    <message>
        <source>Switch back to Factory Partition denied: other users connected: </source>
        <translation>Rückkehr zur Werkspartition verweigert: Andere Benutzer verbunden: </translation>
    </message>
    <message>
        <source>Switch back to factory partition...</source>
        <translation>Zur Werkspartition wird zurückgeschaltet...</translation>
    </message>
    <message>
        <source>Reset failed: the device is not on the bus</source>
        <translation>Zurücksetzen fehlgeschlagen: Das Gerät ist nicht am Bus</translation>
    </message>
    <message>
        <source>The reset command was not confirmed, but the device left the bus: the reset counts as sent</source>
        <translation>Der Reset-Befehl wurde nicht bestätigt, aber das Gerät hat den Bus verlassen: Der Reset gilt als gesendet</translation>
    </message>
    <message>
        <source>...resetted</source>
        <translation>...zurückgesetzt</translation>
    </message>
    <message>
        <source>No reset: the reset command was not confirmed and the device kept answering</source>
        <translation>Kein Zurücksetzen: Der Reset-Befehl wurde nicht bestätigt, und das Gerät antwortete weiter</translation>
    </message>
    <message>
        <source>The reset command was not confirmed, but the device dropped off the network: the reset counts as sent</source>
        <translation>Der Reset-Befehl wurde nicht bestätigt, aber das Gerät ist aus dem Netzwerk verschwunden: Der Reset gilt als gesendet</translation>
    </message>
    <message>
        <source>The device is gone: its reset waits for it to come back</source>
        <translation>Das Gerät ist nicht mehr da: Sein Zurücksetzen wartet, bis es zurückkommt</translation>
    </message>
    <message>
        <source>Clean-up reset done: the device was reset and is running</source>
        <translation>Abschließendes Zurücksetzen erledigt: Das Gerät wurde zurückgesetzt und läuft</translation>
    </message>
    <message>
        <source>Clean-up reset done after the device came back: the device was reset and is running</source>
        <translation>Abschließendes Zurücksetzen erledigt, nachdem das Gerät zurückkam: Das Gerät wurde zurückgesetzt und läuft</translation>
    </message>
    <message>
        <source>Sending command timed out, repeat it once</source>
        <translation>Zeitüberschreitung beim Senden des Befehls, er wird einmal wiederholt</translation>
    </message>
    <message>
        <source>Firmware update denied: other users connected: </source>
        <translation>Firmware-Aktualisierung verweigert: Andere Benutzer verbunden: </translation>
    </message>
    <message>
        <source>Connected users: </source>
        <translation>Verbundene Benutzer: </translation>
    </message>
    <message>
        <source>Dry run: every check passed. Nothing was written to the device.</source>
        <translation>Probelauf: Alle Prüfungen bestanden. Nichts wurde auf das Gerät geschrieben.</translation>
    </message>
    <message>
        <source>No reset, send command</source>
        <translation>Kein Zurücksetzen, Befehl wird gesendet</translation>
    </message>
    <message>
        <source>Firmware download failed: Pramix device is in BOOT LOADER mode</source>
        <translation>Firmware-Download fehlgeschlagen: Das Pramix-Gerät ist im BOOTLOADER-Modus</translation>
    </message>
    <message>
        <source>Bootloader downloaded: Pramix device is now in BOOT LOADER mode</source>
        <translation>Bootloader geladen: Das Pramix-Gerät ist jetzt im BOOTLOADER-Modus</translation>
    </message>
    <message>
        <source>The programming status could not be read and the flash was not verified: the update is not confirmed</source>
        <translation>Der Programmierstatus konnte nicht gelesen und der Flash nicht geprüft werden: Die Aktualisierung ist nicht bestätigt</translation>
    </message>
    <message>
        <source>Switch to Pramix application...</source>
        <translation>Umschalten auf die Pramix-Anwendung...</translation>
    </message>
    <message>
        <source>Reading configuration NOT possible</source>
        <translation>Lesen der Konfiguration NICHT möglich</translation>
    </message>
    <message>
        <source>No connection to Pramix device: Too many user</source>
        <translation>Keine Verbindung zum Pramix-Gerät: Zu viele Benutzer</translation>
    </message>
    <message>
        <source>Timeout while reading firmware version</source>
        <translation>Zeitüberschreitung beim Lesen der Firmware-Version</translation>
    </message>
    <message>
        <source>Reading connected user...</source>
        <translation>Verbundene Benutzer werden gelesen...</translation>
    </message>
    <message>
        <source>This build holds only a placeholder of the flash-programming routine, which must never reach a device. Build the tool with the CMake option PRAMIX_SYSTEM_CODE_FILE naming the routine&apos;s S-record file. (A simulated device takes the placeholder when %1=1 is set.)</source>
        <translation>Dieser Build enthält nur einen Platzhalter der Flash-Programmierroutine, der nie auf ein Gerät gelangen darf. Bitte das Programm mit der CMake-Option PRAMIX_SYSTEM_CODE_FILE bauen, die die S-Record-Datei der Routine angibt. (Ein simuliertes Gerät nimmt den Platzhalter an, wenn %1=1 gesetzt ist.)</translation>
    </message>
    <message>
        <source>Flash-programming routine of this build: %1</source>
        <translation>Flash-Programmierroutine dieses Builds: %1</translation>
    </message>
    <message>
        <source>Programming canceled: %1</source>
        <translation>Programmierung abgebrochen: %1</translation>
    </message>
    <message>
        <source>Programming failed: the device came back with its old firmware %1 instead of the image&apos;s %2</source>
        <translation>Programmierung fehlgeschlagen: Das Gerät kam mit seiner alten Firmware %1 zurück statt mit %2 aus dem Image</translation>
    </message>
    <message>
        <source>Programming failed: %1</source>
        <translation>Programmierung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Transmit canceled: %1 (at %2)</source>
        <translation>Übertragung abgebrochen: %1 (bei %2)</translation>
    </message>
    <message>
        <source>Transmit canceled: %1</source>
        <translation>Übertragung abgebrochen: %1</translation>
    </message>
    <message>
        <source>Transmitting user code finished: 0x%1 (%2) Bytes</source>
        <translation>Übertragung des Anwendungscodes beendet: 0x%1 (%2) Bytes</translation>
    </message>
    <message>
        <source>Transmitting system code finished: 0x%1 (%2) Bytes</source>
        <translation>Übertragung des Systemcodes beendet: 0x%1 (%2) Bytes</translation>
    </message>
    <message>
        <source>Transmitting bootloader code finished: 0x%1 (%2) Bytes</source>
        <translation>Übertragung des Bootloader-Codes beendet: 0x%1 (%2) Bytes</translation>
    </message>
    <message>
        <source>Transmitting user code finished: 0x%1 (%2)</source>
        <translation>Übertragung des Anwendungscodes beendet: 0x%1 (%2)</translation>
    </message>
    <message>
        <source>Transmit user code failed at 0=(0x0): %1</source>
        <translation>Übertragung des Anwendungscodes fehlgeschlagen bei 0=(0x0): %1</translation>
    </message>
    <message>
        <source>Transmit user code failed: %1</source>
        <translation>Übertragung des Anwendungscodes fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Initializing system code: %1</source>
        <translation>Initialisieren des Systemcodes: %1</translation>
    </message>
    <message>
        <source>Verify successful: %1 bytes equal the file (the password bytes %2 ... %3 cannot be read over the network and were not compared)</source>
        <translation>Prüfung erfolgreich: %1 Bytes stimmen mit der Datei überein (die Passwort-Bytes %2 ... %3 können über das Netzwerk nicht gelesen werden und wurden nicht verglichen)</translation>
    </message>
    <message>
        <source>Verify successful: %1 bytes equal the file</source>
        <translation>Prüfung erfolgreich: %1 Bytes stimmen mit der Datei überein</translation>
    </message>
    <message>
        <source>Verify failed at %1: device 0x%2, file 0x%3</source>
        <translation>Prüfung fehlgeschlagen bei %1: Gerät 0x%2, Datei 0x%3</translation>
    </message>
    <message>
        <source>Verify: reading %1 bytes at %2 failed: %3</source>
        <translation>Prüfung: Lesen von %1 Bytes bei %2 fehlgeschlagen: %3</translation>
    </message>
    <message>
        <source>Error reading configuration: %1, requested=%2, received=%3</source>
        <translation>Fehler beim Lesen der Konfiguration: %1, angefordert=%2, empfangen=%3</translation>
    </message>
    <message>
        <source>Error reading connected user: %1, requested=16, received=%2</source>
        <translation>Fehler beim Lesen der verbundenen Benutzer: %1, angefordert=16, empfangen=%2</translation>
    </message>
    <message>
        <source>Connected users:   1: %1  2: %2  3: %3  4: %4</source>
        <translation>Verbundene Benutzer:   1: %1  2: %2  3: %3  4: %4</translation>
    </message>
    <message>
        <source>Switch back to Factory Partition failed: %1</source>
        <translation>Zurückschalten zur Werkspartition fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>No reset: the device refused the reset command (answer &quot;%1&quot;)</source>
        <translation>Kein Zurücksetzen: Das Gerät hat den Reset-Befehl abgelehnt (Antwort &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>Reset failed: %1</source>
        <translation>Zurücksetzen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Waiting for device IP %1...</source>
        <translation>Warten auf die Geräte-IP %1...</translation>
    </message>
    <message>
        <source>Waiting up to %1 s for the device %2 to come back...</source>
        <translation>Bis zu %1 s warten, bis das Gerät %2 zurückkommt...</translation>
    </message>
    <message>
        <source>The file gives the device the address %1: waiting for it there</source>
        <translation>Die Datei gibt dem Gerät die Adresse %1: Es wird dort erwartet</translation>
    </message>
    <message>
        <source>Clean-up reset not sent: the device did not come back within %1 s</source>
        <translation>Abschließendes Zurücksetzen nicht gesendet: Das Gerät kam nicht innerhalb von %1 s zurück</translation>
    </message>
    <message>
        <source>Clean-up reset not sent: %1</source>
        <translation>Abschließendes Zurücksetzen nicht gesendet: %1</translation>
    </message>
    <message>
        <source>Clean-up reset failed after the device came back: %1</source>
        <translation>Abschließendes Zurücksetzen fehlgeschlagen, nachdem das Gerät zurückkam: %1</translation>
    </message>
    <message>
        <source>Clean-up reset failed: %1</source>
        <translation>Abschließendes Zurücksetzen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Dry run: every check passed. The file stages %1 bytes of %2 records for 0x%3 ... 0x%4 in %5 write commands, and %6 bytes between the records as erased flash (0xFF). Nothing was written to the device.</source>
        <translation>Probelauf: Alle Prüfungen bestanden. Die Datei stellt %1 Bytes aus %2 Records für 0x%3 ... 0x%4 in %5 Schreibbefehlen bereit, dazu %6 Bytes zwischen den Records als gelöschten Flash (0xFF). Nichts wurde auf das Gerät geschrieben.</translation>
    </message>
    <message>
        <source>Dry run: every check passed. The file stages %1 bytes of %2 records for 0x%3 ... 0x%4 in %5 write commands. Nothing was written to the device.</source>
        <translation>Probelauf: Alle Prüfungen bestanden. Die Datei stellt %1 Bytes aus %2 Records für 0x%3 ... 0x%4 in %5 Schreibbefehlen bereit. Nichts wurde auf das Gerät geschrieben.</translation>
    </message>
    <message>
        <source>Firmware %1: Disable Timer Interrupt</source>
        <translation>Firmware %1: Timer-Interrupt wird abgeschaltet</translation>
    </message>
    <message>
        <source>Programmed, not verified: %1</source>
        <translation>Programmiert, nicht geprüft: %1</translation>
    </message>
    <message>
        <source>Reading firmware version failed: %1</source>
        <translation>Lesen der Firmware-Version fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The device already runs firmware %1, the version of this image (%2): nothing was written</source>
        <translation>Das Gerät läuft bereits mit Firmware %1, der Version dieses Images (%2): nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>Hardware fault: Reading firmware version NOT possible</source>
        <translation>Hardwarefehler: Lesen der Firmware-Version NICHT möglich</translation>
    </message>
    <message>
        <source>The image is encrypted: its contents cannot be inspected, only its size is checked</source>
        <translation>Das Image ist verschlüsselt: Sein Inhalt lässt sich nicht prüfen, nur seine Größe wird geprüft</translation>
    </message>
    <message>
        <source>Error reading programming status: nothing received</source>
        <translation>Fehler beim Lesen des Programmierstatus: nichts empfangen</translation>
    </message>
    <message>
        <source>Erase Block0 failed as flash is protected</source>
        <translation>Löschen von Block0 fehlgeschlagen, da der Flash geschützt ist</translation>
    </message>
    <message>
        <source>Erase Block0 failed due to a bad erase sequence</source>
        <translation>Löschen von Block0 fehlgeschlagen wegen einer fehlerhaften Löschsequenz</translation>
    </message>
    <message>
        <source>Erase All Blocks failed as flash is protected</source>
        <translation>Löschen aller Blöcke fehlgeschlagen, da der Flash geschützt ist</translation>
    </message>
    <message>
        <source>Erase All Blocks failed due to a bad erase sequence</source>
        <translation>Löschen aller Blöcke fehlgeschlagen wegen einer fehlerhaften Löschsequenz</translation>
    </message>
    <message>
        <source>Write All Blocks failed as flash is protected</source>
        <translation>Schreiben aller Blöcke fehlgeschlagen, da der Flash geschützt ist</translation>
    </message>
    <message>
        <source>Write All Blocks failed due to a bad erase sequence</source>
        <translation>Schreiben aller Blöcke fehlgeschlagen wegen einer fehlerhaften Löschsequenz</translation>
    </message>
    <message>
        <source>Verify failed</source>
        <translation>Prüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Checksum write failed</source>
        <translation>Schreiben der Prüfsumme fehlgeschlagen</translation>
    </message>
    <message>
        <source>Programming successful</source>
        <translation>Programmierung erfolgreich</translation>
    </message>
    <message>
        <source>Connected to %1 in BOOT LOADER mode</source>
        <translation>Verbunden mit %1 im BOOTLOADER-Modus</translation>
    </message>
    <message>
        <source>The file writes into the configuration block %1 ... %2, which holds the serial number, the network settings and the password of the device.</source>
        <translation>Die Datei schreibt in den Konfigurationsblock %1 ... %2, der die Seriennummer, die Netzwerkeinstellungen und das Passwort des Geräts enthält.</translation>
    </message>
    <message>
        <source>Not an ESP application image: %1: %2. Forced: it is sent as it is.</source>
        <translation>Kein ESP-Anwendungsabbild: %1: %2. Erzwungen: Es wird so gesendet, wie es ist.</translation>
    </message>
    <message>
        <source>Not an ESP application image: %1: %2. It is sent only when forced.</source>
        <translation>Kein ESP-Anwendungsabbild: %1: %2. Es wird nur erzwungen gesendet.</translation>
    </message>
    <message>
        <source>Not a firmware image for a network device: %1 is larger than one block transfer (%2)</source>
        <translation>Kein Firmware-Image für ein Netzwerkgerät: %1 ist größer als eine Blockübertragung (%2)</translation>
    </message>
    <message>
        <source>Firmware image %1: %2 bytes, plain, one block transfer in %3 pieces of up to %4 bytes</source>
        <translation>Firmware-Image %1: %2 Bytes, unverschlüsselt, eine Blockübertragung in %3 Teilen zu höchstens %4 Bytes</translation>
    </message>
    <message>
        <source>Firmware image %1: %2 bytes, encrypted, one block transfer in %3 pieces of up to %4 bytes</source>
        <translation>Firmware-Image %1: %2 Bytes, verschlüsselt, eine Blockübertragung in %3 Teilen zu höchstens %4 Bytes</translation>
    </message>
    <message>
        <source>Firmware image %1: %2 bytes, plain, %3 pieces of up to %4 bytes</source>
        <translation>Firmware-Image %1: %2 Bytes, unverschlüsselt, %3 Teile zu höchstens %4 Bytes</translation>
    </message>
    <message>
        <source>Firmware image %1: %2 bytes, encrypted, %3 pieces of up to %4 bytes</source>
        <translation>Firmware-Image %1: %2 Bytes, verschlüsselt, %3 Teile zu höchstens %4 Bytes</translation>
    </message>
    <message>
        <source>ESP application image for the %1, %2 segments, SHA-256 appended, no application description</source>
        <translation>ESP-Anwendungsabbild für den %1, %2 Segmente, SHA-256 angehängt, keine Anwendungsbeschreibung</translation>
    </message>
    <message>
        <source>ESP application image for the %1, %2 segments, no application description</source>
        <translation>ESP-Anwendungsabbild für den %1, %2 Segmente, keine Anwendungsbeschreibung</translation>
    </message>
    <message>
        <source>ESP application image for the %1, %2 segments, SHA-256 appended: project &quot;%3&quot;, version &quot;%4&quot;, built %5</source>
        <translation>ESP-Anwendungsabbild für den %1, %2 Segmente, SHA-256 angehängt: Projekt &quot;%3&quot;, Version &quot;%4&quot;, erstellt %5</translation>
    </message>
    <message>
        <source>ESP application image for the %1, %2 segments: project &quot;%3&quot;, version &quot;%4&quot;, built %5</source>
        <translation>ESP-Anwendungsabbild für den %1, %2 Segmente: Projekt &quot;%3&quot;, Version &quot;%4&quot;, erstellt %5</translation>
    </message>
    <message>
        <source>Error reading programming status: %1 read=%2</source>
        <translation>Fehler beim Lesen des Programmierstatus: %1 gelesen=%2</translation>
    </message>
    <message>
        <source>Error reading programming status: %1</source>
        <translation>Fehler beim Lesen des Programmierstatus: %1</translation>
    </message>
    <message>
        <source>Writing SerialNumber failed</source>
        <translation>Schreiben von SerialNumber fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing Password failed</source>
        <translation>Schreiben des Passworts fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing IP configuration failed</source>
        <translation>Schreiben der IP-Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing hardware features failed</source>
        <translation>Schreiben der Hardware-Ausstattung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing CAN ID failed</source>
        <translation>Schreiben der CAN-ID fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing nick name failed</source>
        <translation>Schreiben des Spitznamens fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing Customer ID failed</source>
        <translation>Schreiben der Kunden-ID fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing ReservedInt9 failed</source>
        <translation>Schreiben von ReservedInt9 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing ReservedString1 failed</source>
        <translation>Schreiben von ReservedString1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing PPI failed</source>
        <translation>Schreiben von PPI fehlgeschlagen</translation>
    </message>
    <message>
        <source>No configuration item was written</source>
        <translation>Kein Konfigurationseintrag wurde geschrieben</translation>
    </message>
    <message>
        <source>Configuration items written before the failure: %1</source>
        <translation>Vor dem Fehler geschriebene Konfigurationseinträge: %1</translation>
    </message>
</context>
<context>
    <name>QLineEdit</name>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
</context>
<context>
    <name>TUiText</name>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>PLV and DKT</source>
        <translation>PLV und DKT</translation>
    </message>
    <message>
        <source>Software Clock</source>
        <translation>Software-Uhr</translation>
    </message>
    <message>
        <source>Set Device Hardware Feature</source>
        <translation>Hardware-Ausstattung des Geräts setzen</translation>
    </message>
    <message>
        <source>Please select device hardware:</source>
        <translation>Bitte die Hardware des Geräts wählen:</translation>
    </message>
    <message>
        <source>WARNING:</source>
        <translation>WARNUNG:</translation>
    </message>
    <message>
        <source>If you are not sure, please press Cancel and contact Pramix!</source>
        <translation>Im Zweifel bitte Abbrechen drücken und Pramix kontaktieren!</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>Alle Geräte</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>Verlauf...</translation>
    </message>
    <message>
        <source>Connect to Remote Device</source>
        <translation>Mit entferntem Gerät verbinden</translation>
    </message>
    <message>
        <source>Device IP:</source>
        <translation>Geräte-IP:</translation>
    </message>
    <message>
        <source>Remote login</source>
        <translation>Fernanmeldung</translation>
    </message>
    <message>
        <source>Please enter password for remote login
at your Pramix device (8 hex digits):</source>
        <translation>Bitte das Passwort für die Fernanmeldung
am Pramix-Gerät eingeben (8 Hex-Ziffern):</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Select IP</source>
        <translation>IP wählen</translation>
    </message>
    <message>
        <source>IPs</source>
        <translation>IPs</translation>
    </message>
    <message>
        <source>Configuration:</source>
        <translation>Konfiguration:</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Windows</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Debug log</source>
        <translation>&amp;Debug-Protokoll</translation>
    </message>
    <message>
        <source>Debug &amp;Stream</source>
        <translation>Debug-&amp;Datenstrom</translation>
    </message>
    <message>
        <source>&amp;LowLevel Log</source>
        <translation>&amp;LowLevel-Protokoll</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;Info...</translation>
    </message>
    <message>
        <source> Select USB Device, IP address or PLV2 host name: </source>
        <translation> USB-Gerät, IP-Adresse oder PLV2-Hostname wählen: </translation>
    </message>
    <message>
        <source>List of connected Pramix USB devices</source>
        <translation>Liste der angeschlossenen Pramix-USB-Geräte</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Updates list of connected Pramix USB devices</source>
        <translation>Aktualisiert die Liste der angeschlossenen Pramix-USB-Geräte</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Firmware:</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Hardware:</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source> Information</source>
        <translation> Information</translation>
    </message>
    <message>
        <source>FPGA code:</source>
        <translation>FPGA-Code:</translation>
    </message>
    <message>
        <source>MAC Address:</source>
        <translation>MAC-Adresse:</translation>
    </message>
    <message>
        <source>IPv4 address of Pramix device, must be quad-dotted-decimal notation</source>
        <translation>IPv4-Adresse des Pramix-Geräts, in Punkt-Dezimal-Schreibweise</translation>
    </message>
    <message>
        <source>Subnetmask of local network, must be quad-dotted-decimal notation</source>
        <translation>Subnetzmaske des lokalen Netzwerks, in Punkt-Dezimal-Schreibweise</translation>
    </message>
    <message>
        <source>Standard gateway of local network, must be quad-dotted-decimal notation</source>
        <translation>Standard-Gateway des lokalen Netzwerks, in Punkt-Dezimal-Schreibweise</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Subnetmask</source>
        <translation>Subnetzmaske</translation>
    </message>
    <message>
        <source>Standard gateway</source>
        <translation>Standard-Gateway</translation>
    </message>
    <message>
        <source>IP configuration</source>
        <translation>IP-Konfiguration</translation>
    </message>
    <message>
        <source>Host name of Pramix PLV2 device, permitted characters: a..z, A..Z, 0..9, -</source>
        <translation>Hostname des Pramix-PLV2-Geräts, erlaubte Zeichen: a..z, A..Z, 0..9, -</translation>
    </message>
    <message>
        <source>english letters, digits and - </source>
        <translation>englische Buchstaben, Ziffern und - </translation>
    </message>
    <message>
        <source>dynamic IP address (DHCP)</source>
        <translation>dynamische IP-Adresse (DHCP)</translation>
    </message>
    <message>
        <source>static IP address</source>
        <translation>statische IP-Adresse</translation>
    </message>
    <message>
        <source>PLV2 host name</source>
        <translation>PLV2-Hostname</translation>
    </message>
    <message>
        <source>CAN</source>
        <translation>CAN</translation>
    </message>
    <message>
        <source>Pramix device receives CAN frames with this CAN ID; up to 8 hex chars</source>
        <translation>Das Pramix-Gerät empfängt CAN-Frames mit dieser CAN-ID; bis zu 8 Hex-Zeichen</translation>
    </message>
    <message>
        <source>Extended Format</source>
        <translation>Erweitertes Format</translation>
    </message>
    <message>
        <source>CAN receive ID is in extended format</source>
        <translation>Die CAN-Empfangs-ID ist im erweiterten Format</translation>
    </message>
    <message>
        <source>Pramix device transmits CAN frames with this CAN ID; up to 8 hex chars</source>
        <translation>Das Pramix-Gerät sendet CAN-Frames mit dieser CAN-ID; bis zu 8 Hex-Zeichen</translation>
    </message>
    <message>
        <source>CAN transmit ID is in extended format</source>
        <translation>Die CAN-Sende-ID ist im erweiterten Format</translation>
    </message>
    <message>
        <source>CAN Receive ID</source>
        <translation>CAN-Empfangs-ID</translation>
    </message>
    <message>
        <source>CAN Transmit ID</source>
        <translation>CAN-Sende-ID</translation>
    </message>
    <message>
        <source>Nick name</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Nickname of Pramix device; part of USB serial number</source>
        <translation>Spitzname des Pramix-Geräts; Teil der USB-Seriennummer</translation>
    </message>
    <message>
        <source>up to 40 chars without comma, dot, and colon (,.:)</source>
        <translation>bis zu 40 Zeichen ohne Komma, Punkt und Doppelpunkt (,.:)</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Seriell</translation>
    </message>
    <message>
        <source>must be a multiple of 100</source>
        <translation>muss ein Vielfaches von 100 sein</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Start condition</source>
        <translation>Startbedingung</translation>
    </message>
    <message>
        <source>PLV Mode/Interval (0x00 = not used, 0x7F = Phase, 1ms)</source>
        <translation>PLV-Modus/Intervall (0x00 = nicht benutzt, 0x7F = Phase, 1ms)</translation>
    </message>
    <message>
        <source>Special</source>
        <translation>Spezial</translation>
    </message>
    <message>
        <source>PPI</source>
        <translation>PPI</translation>
    </message>
    <message>
        <source>User dependend</source>
        <translation>Benutzerabhängig</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Intervall</translation>
    </message>
    <message>
        <source>Offset [ms]</source>
        <translation>Versatz [ms]</translation>
    </message>
    <message>
        <source>Update C&amp;onfiguration</source>
        <translation>K&amp;onfiguration aktualisieren</translation>
    </message>
    <message>
        <source>Transmit changed configuration to Pramix device when start button is clicked</source>
        <translation>Geänderte Konfiguration beim Klick auf Start an das Pramix-Gerät übertragen</translation>
    </message>
    <message>
        <source>Show Configuration</source>
        <translation>Konfiguration anzeigen</translation>
    </message>
    <message>
        <source>Read Configuration from device</source>
        <translation>Konfiguration vom Gerät lesen</translation>
    </message>
    <message>
        <source>Reading configuration interrupts transfer of measurement data to any connected application!</source>
        <translation>Das Lesen der Konfiguration unterbricht die Übertragung von Messdaten an alle verbundenen Anwendungen!</translation>
    </message>
    <message>
        <source> Firmware: </source>
        <translation> Firmware: </translation>
    </message>
    <message>
        <source>&amp;Update Firmware</source>
        <translation>Firmware a&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Transmit firmware file to Pramix device when start button is clicked</source>
        <translation>Firmware-Datei beim Klick auf Start an das Pramix-Gerät übertragen</translation>
    </message>
    <message>
        <source>Update Boot&amp;loader (via USB only)</source>
        <translation>Boot&amp;loader aktualisieren (nur über USB)</translation>
    </message>
    <message>
        <source>Switchback to Fac&amp;tory</source>
        <translation>Zurück zur &amp;Werks-Firmware</translation>
    </message>
    <message>
        <source>Firmware file - must be type S19</source>
        <translation>Firmware-Datei – muss vom Typ S19 sein</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>Shows file open dialog to select a firmware file</source>
        <translation>Zeigt den Dateidialog zur Wahl einer Firmware-Datei</translation>
    </message>
    <message>
        <source>Clicking start button can cause unpredictable errors, if any other application is connected to Pramix device!</source>
        <translation>Ein Klick auf Start kann unvorhersehbare Fehler verursachen, wenn eine andere Anwendung mit dem Pramix-Gerät verbunden ist!</translation>
    </message>
    <message>
        <source>&amp;Start Update</source>
        <translation>Aktualisierung &amp;starten</translation>
    </message>
    <message>
        <source>Execute the selected actions: update configuration, update firmware</source>
        <translation>Gewählte Aktionen ausführen: Konfiguration aktualisieren, Firmware aktualisieren</translation>
    </message>
    <message>
        <source>Cancel update</source>
        <translation>Aktualisierung abbrechen</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Meldungen</translation>
    </message>
    <message>
        <source>Cl&amp;ear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>S-Record files (*.s19)</source>
        <translation>S-Record-Dateien (*.s19)</translation>
    </message>
    <message>
        <source>ESP-Binary (*.bin)</source>
        <translation>ESP-Binärdatei (*.bin)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Canceling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Settings: %1
Logs: %2
History: %3</source>
        <translation>Einstellungen: %1
Protokolle: %2
Verlauf: %3</translation>
    </message>
    <message>
        <source>The history cannot be read: %1</source>
        <translation>Der Verlauf kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>%1 rows, %2 interrupted; </source>
        <translation>%1 Zeilen, %2 unterbrochen; </translation>
    </message>
    <message>
        <source>database: %1</source>
        <translation>Datenbank: %1</translation>
    </message>
    <message>
        <source>%1 is not a unique host name. Please select IP address.</source>
        <translation>%1 ist kein eindeutiger Hostname. Bitte IP-Adresse wählen.</translation>
    </message>
    <message>
        <source>Looking up the address of %1</source>
        <translation>Adresse von %1 wird gesucht</translation>
    </message>
    <message>
        <source>no PPI</source>
        <translation>kein PPI</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 Bytes)</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>fits the application</source>
        <translation>passt in den Anwendungsbereich</translation>
    </message>
    <message>
        <source>fits the bootloader</source>
        <translation>passt in den Bootloader-Bereich</translation>
    </message>
    <message>
        <source>fits neither the application nor the bootloader</source>
        <translation>passt weder in den Anwendungs- noch in den Bootloader-Bereich</translation>
    </message>
    <message>
        <source>S-record file</source>
        <translation>S-Record-Datei</translation>
    </message>
    <message>
        <source>ESP application image</source>
        <translation>ESP-Anwendungsabbild</translation>
    </message>
    <message>
        <source>Encrypted ESP image</source>
        <translation>Verschlüsseltes ESP-Abbild</translation>
    </message>
    <message>
        <source>Unknown file</source>
        <translation>Unbekannte Datei</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>Records: %1 (%2 of data)</source>
        <translation>Datensätze: %1 (%2 Daten)</translation>
    </message>
    <message>
        <source>Address ranges: %1</source>
        <translation>Adressbereiche: %1</translation>
    </message>
    <message>
        <source>Header (S0): %1</source>
        <translation>Kopfzeile (S0): %1</translation>
    </message>
    <message>
        <source>Configuration block data: %1</source>
        <translation>Daten im Konfigurationsblock: %1</translation>
    </message>
    <message>
        <source>Range: %1</source>
        <translation>Bereich: %1</translation>
    </message>
    <message>
        <source>Start address: %1</source>
        <translation>Startadresse: %1</translation>
    </message>
    <message>
        <source>%1 version %2 of %3</source>
        <translation>%1 Version %2 vom %3</translation>
    </message>
    <message>
        <source>no application description</source>
        <translation>keine Anwendungsbeschreibung</translation>
    </message>
    <message>
        <source>unknown chip</source>
        <translation>unbekannter Chip</translation>
    </message>
    <message>
        <source>Chip: %1 (%2), revision %3 or later</source>
        <translation>Chip: %1 (%2), ab Revision %3</translation>
    </message>
    <message>
        <source>Entry address: %1</source>
        <translation>Einsprungadresse: %1</translation>
    </message>
    <message>
        <source>Flash mode %1, speed and size %2</source>
        <translation>Flash-Modus %1, Takt und Größe %2</translation>
    </message>
    <message>
        <source>Segments: %1</source>
        <translation>Segmente: %1</translation>
    </message>
    <message>
        <source>  %1, %2 bytes at file offset %3</source>
        <translation>  %1, %2 Bytes ab Dateiposition %3</translation>
    </message>
    <message>
        <source>Checksum: %1, SHA-256 appended: %2</source>
        <translation>Prüfsumme: %1, SHA-256 angehängt: %2</translation>
    </message>
    <message>
        <source>Image length: %1, bytes after it: %2</source>
        <translation>Abbildlänge: %1, Bytes dahinter: %2</translation>
    </message>
    <message>
        <source>Project: %1, version %2</source>
        <translation>Projekt: %1, Version %2</translation>
    </message>
    <message>
        <source>Built: %1 %2 with IDF %3, secure version %4</source>
        <translation>Erstellt: %1 %2 mit IDF %3, Sicherheitsversion %4</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Die Datei wird gelesen…</translation>
    </message>
    <message>
        <source>SHA-256: %1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message>
        <source>Size: %1</source>
        <translation>Größe: %1</translation>
    </message>
    <message>
        <source>encrypted: only its size can be checked</source>
        <translation>verschlüsselt: nur die Größe kann geprüft werden</translation>
    </message>
</context>
</TS>
