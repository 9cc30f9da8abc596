WITH Righe AS (
    SELECT a.Nome, a.Descrizione, a.Numero, a.Modificatore, a.Data, a.Tipologia,
           ROUND(COALESCE(a.Quantita, 0), 2) AS Quantita,
           COALESCE(a.Sconto, 0) AS Sconto, COALESCE(a.ScontoPercentuale, 0) AS ScontoPercentuale,
           CASE WHEN COALESCE(a.Ivato, 0) = 1
                THEN ROUND(COALESCE(a.Prezzo, 0) * 100 / (COALESCE(a.IVA, 0) + 100), 2)
                ELSE ROUND(COALESCE(a.Prezzo, 0), 2) END AS Prezzo
    FROM Articoli a
    WHERE COALESCE(a.Descrittivo, 0) = 0),
Importi AS (
    SELECT r.Nome, r.Descrizione, d.Denominazione,
           r.Tipologia || '.' || r.Numero || '.' || r.Modificatore AS Documento,
           CASE WHEN r.Tipologia = 'NA' THEN -1 ELSE 1 END AS Segno, r.Quantita,
           ROUND(ROUND(CASE WHEN r.ScontoPercentuale = 1 THEN r.Prezzo - r.Prezzo * r.Sconto * 0.01
                            ELSE r.Prezzo - r.Sconto END, 2) * r.Quantita, 2) AS Importo
    FROM Righe r
    JOIN Documenti d ON d.Numero = r.Numero AND d.Modificatore = r.Modificatore
                    AND d.Tipologia = r.Tipologia AND d.Data = r.Data)
SELECT Denominazione AS Cliente, Nome AS Articolo, MAX(Descrizione) AS Descrizione,
       CAST(COUNT(DISTINCT Documento) AS INTEGER) AS Documenti,
       CAST(TOTAL(Segno * Quantita) AS REAL) AS Quantita,
       CAST(ROUND(TOTAL(Segno * Importo), 2) AS REAL) AS Importo
FROM Importi
GROUP BY Denominazione, Nome
ORDER BY Cliente, Nome
