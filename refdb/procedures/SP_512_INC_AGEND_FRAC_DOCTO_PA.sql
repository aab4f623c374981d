-- SP_512_INC_AGEND_FRAC_DOCTO_PA
-- Parameters: agendamento_frac_id, docto_transporte_id, usuario_internet_id
-- Returns: retorno, Msg_Ret, AGEND_FRAC_DOCTO_TRANSP_ID
-- Links a recipient's transport document to a fractional-cargo scheduling
-- (AGEND_FRAC_DOCTO_TRANSP), with the user and the date. A link that already
-- exists is kept as it is and its id answered: saving a registration again
-- adds no second row. Answers retorno 0 and the link's id.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- (or null) document; an unknown (or null) scheduling. The refusal is decided
-- before the insert and kept in RECUSA_PROCEDURE for the length of the call.
-- Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_AGEND_FRAC_DOCTO_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'Documento de transporte não cadastrado.'
                 WHEN NOT EXISTS (SELECT 1 FROM AGENDAMENTO_FRAC a WHERE a.AGENDAMENTO_FRAC_ID = :agendamento_frac_id)
                   THEN 'Agendamento não cadastrado.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO AGEND_FRAC_DOCTO_TRANSP (AGENDAMENTO_FRAC_ID, DOCTO_TRANSPORTE_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT :agendamento_frac_id, :docto_transporte_id, :usuario_internet_id, GETDATE()
  FROM (SELECT 1 AS UM) u
 WHERE NOT EXISTS (SELECT 1
                     FROM AGEND_FRAC_DOCTO_TRANSP l
                    WHERE l.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
                      AND l.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_AGEND_FRAC_DOCTO_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MIN(l.AGEND_FRAC_DOCTO_TRANSP_ID)
                   FROM AGEND_FRAC_DOCTO_TRANSP l
                  WHERE l.AGENDAMENTO_FRAC_ID = :agendamento_frac_id
                    AND l.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
       END AS AGEND_FRAC_DOCTO_TRANSP_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_AGEND_FRAC_DOCTO_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_AGEND_FRAC_DOCTO_PA';
