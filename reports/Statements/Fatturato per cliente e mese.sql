SELECT d.Denominazione AS Cliente,
       CASE strftime('%m', d.Data)
            WHEN '01' THEN 'Gennaio' WHEN '02' THEN 'Febbraio' WHEN '03' THEN 'Marzo'
            WHEN '04' THEN 'Aprile' WHEN '05' THEN 'Maggio' WHEN '06' THEN 'Giugno'
            WHEN '07' THEN 'Luglio' WHEN '08' THEN 'Agosto' WHEN '09' THEN 'Settembre'
            WHEN '10' THEN 'Ottobre' WHEN '11' THEN 'Novembre' ELSE 'Dicembre' END AS Mese,
       CAST(ROUND(TOTAL(d.ImportoTotale), 2) AS REAL) AS Fatturato
FROM Documenti d
GROUP BY d.Denominazione, strftime('%m', d.Data)
ORDER BY strftime('%m', d.Data), d.Denominazione
