<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Global</name>
    <message>
        <source>Device settings</source>
        <translation>Paramètres du périphérique</translation>
    </message>
    <message>
        <source>Driver settings</source>
        <translation>Paramètres du pilote</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Paramètres de l'application</translation>
    </message>
</context>
<context>
    <name>QHScannerQTModuleConfigPanel</name>
    <message>
        <source>Scanner Config Panel</source>
        <translation>Panneau de configuration du scanner</translation>
    </message>
    <message>
        <source>Firmware version:</source>
        <translation>Version du micrologiciel :</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Numéro de série :</translation>
    </message>
    <message>
        <source>LLD version:</source>
        <translation>Version LLD :</translation>
    </message>
    <message>
        <source>Driver version:</source>
        <translation>Version du pilote :</translation>
    </message>
    <message>
        <source>First scan on:</source>
        <translation>Première numérisation le :</translation>
    </message>
    <message>
        <source>Power settings</source>
        <translation>Paramètres d'alimentation</translation>
    </message>
    <message>
        <source>&amp;Sleep mode:</source>
        <translation>Mise en &amp;veille :</translation>
    </message>
    <message>
        <source> minute(s)</source>
        <translation> minute(s)</translation>
    </message>
    <message>
        <source>&amp;Power off:</source>
        <translation>&amp;Arrêt :</translation>
    </message>
    <message>
        <source>Feed roller count:</source>
        <translation>Rouleau d'entraînement :</translation>
    </message>
    <message>
        <source>Friction roller count:</source>
        <translation>Rouleau de friction :</translation>
    </message>
    <message>
        <source>Count since last cleaned:</source>
        <translation>Depuis le dernier nettoyage :</translation>
    </message>
    <message>
        <source>Total number of pages scanned:</source>
        <translation>Nombre total de pages numérisées :</translation>
    </message>
    <message>
        <source>From ADF (simplex):</source>
        <translation>Depuis le chargeur (recto) :</translation>
    </message>
    <message>
        <source>From ADF (duplex):</source>
        <translation>Depuis le chargeur (recto verso) :</translation>
    </message>
    <message>
        <source>Multifeed:</source>
        <translation>Alimentation multiple :</translation>
    </message>
    <message>
        <source>Jam:</source>
        <translation>Bourrages :</translation>
    </message>
    <message>
        <source>&amp;Show maintenance reminders</source>
        <translation>Afficher les &amp;rappels d'entretien</translation>
    </message>
    <message>
        <source>Check for &amp;firmware update</source>
        <translation>Rechercher une mise à jour du &amp;micrologiciel</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propriétés</translation>
    </message>
</context>
<context>
    <name>QHScannerQTModule</name>
    <message>
        <source>Never</source>
        <translation>Jamais</translation>
    </message>
    <message>
        <source>Input the number of minutes you want the scanner to wait before it goes into sleep mode</source>
        <translation>Saisissez le nombre de minutes que le scanner attend avant de se mettre en veille</translation>
    </message>
    <message>
        <source>Save any changes in the sleep mode field</source>
        <translation>Enregistrer les modifications du champ Mise en veille</translation>
    </message>
    <message>
        <source>Reset to the default sleep mode timeout</source>
        <translation>Rétablir le délai de mise en veille par défaut</translation>
    </message>
    <message>
        <source>This value cannot be adjusted</source>
        <translation>Cette valeur ne peut pas être modifiée</translation>
    </message>
    <message>
        <source>This value cannot be set</source>
        <translation>Cette valeur ne peut pas être définie</translation>
    </message>
    <message>
        <source>This value cannot be reset</source>
        <translation>Cette valeur ne peut pas être réinitialisée</translation>
    </message>
    <message>
        <source>Input the number of minutes you want the scanner to wait before it turns itself off</source>
        <translation>Saisissez le nombre de minutes que le scanner attend avant de s'éteindre</translation>
    </message>
    <message>
        <source>Save any changes in the power off field</source>
        <translation>Enregistrer les modifications du champ Arrêt</translation>
    </message>
    <message>
        <source>Reset to the default power off timeout</source>
        <translation>Rétablir le délai d'arrêt par défaut</translation>
    </message>
    <message>
        <source>If the scanner's firmware version is out of date, click this button to update the scanner</source>
        <translation>Si le micrologiciel du scanner est obsolète, cliquez sur ce bouton pour mettre le scanner à jour</translation>
    </message>
    <message>
        <source>Reset the scan count back to 0 after the rollers have been cleaned</source>
        <translation>Remettre le compteur à 0 après le nettoyage des rouleaux</translation>
    </message>
    <message>
        <source>Reset the scan count back to 0 after the pad has been replaced</source>
        <translation>Remettre le compteur à 0 après le remplacement du patin</translation>
    </message>
    <message>
        <source>Reset the scan count back to 0 after the rollers have been replaced</source>
        <translation>Remettre le compteur à 0 après le remplacement des rouleaux</translation>
    </message>
    <message>
        <source>Reset the scan count to zero</source>
        <translation>Remettre le compteur à zéro</translation>
    </message>
    <message>
        <source>Display a notification when it is time to clean or replace the rollers</source>
        <translation>Afficher une notification lorsqu'il est temps de nettoyer ou de remplacer les rouleaux</translation>
    </message>
    <message>
        <source>You need administrative privileges to reset this counter</source>
        <translation>Vous devez disposer des droits d'administrateur pour réinitialiser ce compteur</translation>
    </message>
    <message>
        <source>You need administrative privileges to update scanner firmware</source>
        <translation>Vous devez disposer des droits d'administrateur pour mettre à jour le micrologiciel du scanner</translation>
    </message>
    <message>
        <source>Error Occurred</source>
        <translation>Une erreur s'est produite</translation>
    </message>
    <message>
        <source>No connection with device</source>
        <translation>Aucune connexion avec le périphérique</translation>
    </message>
    <message>
        <source>The scanner is in use by another application.</source>
        <translation>Le scanner est utilisé par une autre application.</translation>
    </message>
    <message>
        <source>The rollers need to be replaced</source>
        <translation>Les rouleaux doivent être remplacés</translation>
    </message>
    <message>
        <source>The rollers need to be cleaned</source>
        <translation>Les rouleaux doivent être nettoyés</translation>
    </message>
    <message>
        <source>After you have replaced the rollers, click the reset button next to the &quot;%1&quot; counter to reset the roller scan count back to 0. This message will no longer be displayed after you click the reset button.</source>
        <translation>Après avoir remplacé les rouleaux, cliquez sur le bouton de réinitialisation à côté du compteur « %1» pour remettre à 0 le nombre de numérisations des rouleaux. Ce message ne s'affichera plus une fois que vous aurez cliqué sur ce bouton.</translation>
    </message>
    <message>
        <source>After you have cleaned the rollers, click the reset button next to the &quot;%1&quot; counter to reset the roller scan count back to 0. This message will no longer be displayed after you click the reset button.</source>
        <translation>Après avoir nettoyé les rouleaux, cliquez sur le bouton de réinitialisation à côté du compteur « %1» pour remettre à 0 le nombre de numérisations des rouleaux. Ce message ne s'affichera plus une fois que vous aurez cliqué sur ce bouton.</translation>
    </message>
</context>
</TS>
