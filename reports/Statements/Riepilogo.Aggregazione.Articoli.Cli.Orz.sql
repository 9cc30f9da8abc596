SELECT d.Denominazione AS Cliente, a.Nome AS Articolo, MAX(a.Descrizione) AS Descrizione,
       CAST(COUNT(DISTINCT a.Tipologia || '.' || a.Numero || '.' || a.Modificatore) AS INTEGER) AS Documenti,
       CAST(TOTAL(a.Quantita) AS REAL) AS Quantita,
       CAST(ROUND(TOTAL(CASE WHEN COALESCE(a.ScontoPercentuale, 0) = 1
                             THEN a.Quantita * a.Prezzo * (100 - COALESCE(a.Sconto, 0)) / 100
                             ELSE a.Quantita * a.Prezzo - COALESCE(a.Sconto, 0) END), 2)
            AS REAL) AS Importo
FROM Articoli a
JOIN Documenti d ON d.Numero = a.Numero AND d.Modificatore = a.Modificatore
                AND d.Tipologia = a.Tipologia AND d.Data = a.Data
WHERE COALESCE(a.Descrittivo, 0) = 0
GROUP BY d.Denominazione, a.Nome
ORDER BY Cliente, a.Nome
