; Settings template: one page of the settings dialog per section, one row per key, in file
; order. Each value is a comma list of FieldType, DefaultValue, FieldWidth and FileExt; an item
; holding blanks is written in double quotes. A key without DefaultValue takes the default its
; reader passes (for example the decimals that follow other decimals).
[Fatture]
Valuta=FieldType=STRING,DefaultValue=€.,FieldWidth=60
DecimaliTotali=FieldType=INTEGER,DefaultValue=2,FieldWidth=60
DecimaliTotaliRiga=FieldType=INTEGER,FieldWidth=60
DecimaliPrezzi=FieldType=INTEGER,DefaultValue=2,FieldWidth=60
DecimaliSconti=FieldType=INTEGER,FieldWidth=60
DecimaliArticoli=FieldType=INTEGER,DefaultValue=2,FieldWidth=60
CorreggiScorporo=FieldType=BOOL,DefaultValue=FALSE
PrevaleIvaCliente=FieldType=BOOL,DefaultValue=FALSE
IgnoraPartitaIva=FieldType=BOOL,DefaultValue=FALSE
IgnoraCodiceFiscale=FieldType=BOOL,DefaultValue=FALSE
CancellaAggiornaNumerazione=FieldType=BOOL,DefaultValue=FALSE

[Interfaccia]
Lingua=FieldType=CHOICE,DefaultValue=Italiano,FieldWidth=160
MostraSuggerimenti=FieldType=BOOL,DefaultValue=TRUE
AvvisoAllarmi=FieldType=BOOL,DefaultValue=FALSE
AvvisoAllarmiBalloon=FieldType=BOOL,DefaultValue=FALSE
MenuColorati=FieldType=BOOL,DefaultValue=FALSE
ColoriAzienda=FieldType=BOOL,DefaultValue=FALSE
ColoriPersonalizzati=FieldType=BOOL,DefaultValue=FALSE
ColoriPersonalizzati1=FieldType=COLOR,DefaultValue=16777215
ColoriPersonalizzati2=FieldType=COLOR
ColoriPersonalizzati3=FieldType=COLOR,DefaultValue=16564924
ColoriPersonalizzati4=FieldType=COLOR,DefaultValue=9507846

[EMail]
ServerSMTP=FieldType=STRING,FieldWidth=220
PortaSMTP=FieldType=STRING,DefaultValue=smtp,FieldWidth=80
Username=FieldType=STRING,FieldWidth=220
Password=FieldType=CRYPTEDSTRING,FieldWidth=160
Mittente=FieldType=STRING,FieldWidth=220
CC=FieldType=STRING,FieldWidth=220
BCC=FieldType=STRING,FieldWidth=220

[Generale]
ModoAgenti=FieldType=BOOL,DefaultValue=FALSE

[Predefiniti]
ContributoPredefinito=FieldType=STRING,FieldWidth=160

[FormatiStampa]
FormatoStampaFT=FieldType=FIXEDCHOICE,FieldWidth=200
FormatoStampaNA=FieldType=FIXEDCHOICE,FieldWidth=200
FormatoStampaAC=FieldType=FIXEDCHOICE,FieldWidth=200
FormatoStampaPV=FieldType=FIXEDCHOICE,FieldWidth=200
FormatoStampaDT=FieldType=FIXEDCHOICE,FieldWidth=200
FormatoStampaPF=FieldType=FIXEDCHOICE,FieldWidth=200

[Backup]
BackupAutomatico=FieldType=INTEGER,DefaultValue=0,FieldWidth=60
BackupBackground=FieldType=INTEGER,DefaultValue=7,FieldWidth=60

[Percorsi]
Export=FieldType=DIRECTORY,FieldWidth=300

[FatturaElettronica]
PercorsoJava=FieldType=FILE,FieldWidth=300
LibreriaFirma=FieldType=FILE,FileExt=p12,FieldWidth=300
IndirizzoPecSdi=FieldType=STRING,FieldWidth=300
MittentiPecSdi=FieldType=STRING,FieldWidth=300

[Riba]
ProvinciaFinanza=FieldType=STRING,FieldWidth=60
DataAutorizzazioneFinanza=FieldType=DATE,FieldWidth=100
NumeroAutorizzazioneFinanza=FieldType=INTEGER,DefaultValue=0,FieldWidth=80
